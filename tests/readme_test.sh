#!/bin/sh
# The README's example session is a real transcript: typed into the built
# tavin in an empty folder, it must give the same screen byte for byte, and
# its SAVE must leave the image it describes.
#   sh tests/readme_test.sh README.md path/to/tavin
set -eu
readme=$1
tavin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The fenced block after the transcript marker, without its "$ tavin" line.
awk '/<!-- transcript:/ { marked = 1; next }
     marked && /^```/ { if (inside) exit; inside = 1; next }
     inside && !/^\$ / { print }' "$readme" >"$work/expected"
[ -s "$work/expected" ] || { echo "no transcript found in $readme"; exit 1; }

# What was typed: the rest of each prompt line, and the line after each
# request for a file's text.
awk 'asked { print; asked = 0; next }
     /^TAVIN>/ { print substr($0, 7) }
     /^Введите текст файла:$/ { asked = 1 }' "$work/expected" >"$work/input"

mkdir "$work/folder"
(cd "$work/folder" && "$tavin" <"$work/input" >"$work/output")
if ! cmp -s "$work/expected" "$work/output"; then
  echo "the README's transcript differs from what tavin shows:"
  diff "$work/expected" "$work/output" || true
  exit 1
fi
saved="$work/folder/DISK.TXT"
if [ ! -f "$saved" ] || [ "$(head -n 1 "$saved")" != "$(printf 'MEMO    0800----\r')" ] ||
   [ "$(wc -l <"$saved")" -ne 112 ]; then
  echo "the transcript's SAVE did not leave DISK.TXT with MEMO in its first entry"
  exit 1
fi
echo "ok: the README's transcript replays byte for byte"

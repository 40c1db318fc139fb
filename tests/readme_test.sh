#!/bin/sh
# A session of the README is a real transcript: typed into the built tavin in
# an empty folder, it must give the same screen byte for byte.
#   sh tests/readme_test.sh README.md path/to/tavin            the first run;
#     its SAVE must also leave the image it describes
#   sh tests/readme_test.sh README.md path/to/tavin --trace    the traced
#     session; without its trace lines it must also be the plain session
set -eu
readme=$1
tavin=$2
trace=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "$trace" = --trace ]; then marker='<!-- traced transcript:'; what="traced transcript"
else marker='<!-- transcript:'; what="transcript"; fi

# The fenced block after the marker, without its "$ " line.
awk -v marker="$marker" 'index($0, marker) == 1 { marked = 1; next }
     marked && /^```/ { if (inside) exit; inside = 1; next }
     inside && !/^\$ / { print }' "$readme" >"$work/expected"
[ -s "$work/expected" ] || { echo "no $what found in $readme"; exit 1; }

# What was typed: the rest of each prompt line, and the line after each
# request for a file's text.
awk 'asked { print; asked = 0; next }
     /^TAVIN>/ { print substr($0, 7) }
     /^Введите текст файла:$/ { asked = 1 }' "$work/expected" >"$work/input"

mkdir "$work/folder"
(cd "$work/folder" && "$tavin" $trace <"$work/input" >"$work/output")
if ! cmp -s "$work/expected" "$work/output"; then
  echo "the README's $what differs from what tavin $trace shows:"
  diff "$work/expected" "$work/output" || true
  exit 1
fi
if [ "$trace" = --trace ]; then
  mkdir "$work/plain"
  (cd "$work/plain" && "$tavin" <"$work/input" >"$work/plain-output")
  if ! grep -v '^»' "$work/expected" | cmp -s - "$work/plain-output"; then
    echo "without its trace lines the README's traced transcript is not the plain session:"
    grep -v '^»' "$work/expected" | diff - "$work/plain-output" || true
    exit 1
  fi
else
  saved="$work/folder/DISK.TXT"
  if [ ! -f "$saved" ] || [ "$(head -n 1 "$saved")" != "$(printf 'MEMO    0800----\r')" ] ||
     [ "$(wc -l <"$saved")" -ne 112 ]; then
    echo "the transcript's SAVE did not leave DISK.TXT with MEMO in its first entry"
    exit 1
  fi
fi
echo "ok: the README's $what replays byte for byte"

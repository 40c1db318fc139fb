#!/bin/sh
# The README's traced session is a real transcript too: typed into the built
# `tavin --trace` in an empty folder, it must give the same screen byte for
# byte, and without the trace lines the same screen as `tavin` gives.
#   sh tests/readme_trace_test.sh README.md path/to/tavin
set -eu
readme=$1
tavin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The fenced block after the traced transcript's marker, without its "$ " line.
awk '/<!-- traced transcript:/ { marked = 1; next }
     marked && /^```/ { if (inside) exit; inside = 1; next }
     inside && !/^\$ / { print }' "$readme" >"$work/expected"
[ -s "$work/expected" ] || { echo "no traced transcript found in $readme"; exit 1; }

# What was typed: the rest of each prompt line, and the line after each
# request for a file's text.
awk 'asked { print; asked = 0; next }
     /^TAVIN>/ { print substr($0, 7) }
     /^Введите текст файла:$/ { asked = 1 }' "$work/expected" >"$work/input"

mkdir "$work/traced" "$work/plain"
(cd "$work/traced" && "$tavin" --trace <"$work/input" >"$work/output")
if ! cmp -s "$work/expected" "$work/output"; then
  echo "the README's traced transcript differs from what tavin --trace shows:"
  diff "$work/expected" "$work/output" || true
  exit 1
fi
(cd "$work/plain" && "$tavin" <"$work/input" >"$work/plain-output")
if ! grep -v '^»' "$work/expected" | cmp -s - "$work/plain-output"; then
  echo "without its trace lines the README's traced transcript is not the plain session:"
  grep -v '^»' "$work/expected" | diff - "$work/plain-output" || true
  exit 1
fi
echo "ok: the README's traced transcript replays byte for byte"

#!/bin/sh
# The manual page renders without a single warning, and its Russian messages
# come out as UTF-8: with man(1), and with groff itself, whichever are
# installed. Exits 77, which CTest counts as skipped, when neither is.
#
#   tests/man_test.sh man/tavin.1
set -u
page=${1:?usage: man_test.sh path/to/tavin.1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checked=0
failed=0

# check NAME: the rendering in $work/out, its warnings in $work/err.
check() {
  checked=$((checked + 1))
  if [ -s "$work/err" ]; then
    echo "FAIL: $1 warns:"
    cat "$work/err"
    failed=1
  elif ! grep -q 'Нет места на диске!' "$work/out"; then
    echo "FAIL: $1 does not show the Russian messages in UTF-8"
    failed=1
  else
    echo "ok: $1 renders without warnings"
  fi
}

if command -v man >/dev/null 2>&1; then
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/out" 2>"$work/err" ||
    echo "man exited with status $?" >>"$work/err"
  check "man --warnings -l"
fi
if command -v groff >/dev/null 2>&1 && command -v preconv >/dev/null 2>&1; then
  preconv "$page" 2>"$work/err" | groff -man -ww -Tutf8 -P-cbou >"$work/out" 2>>"$work/err" ||
    echo "groff exited with status $?" >>"$work/err"
  check "groff -man -ww"
fi
# In the C locale the trace's mark shows as ">>": the page names it by its
# code point and says how it is shown, so the words hold there too.
if command -v man >/dev/null 2>&1; then
  LC_ALL=C MANWIDTH=80 man -l "$page" 2>/dev/null | tr -s ' \n' '  ' >"$work/c-locale"
  if grep -q 'U+00BB' "$work/c-locale" && grep -q '(shown here as >>)' "$work/c-locale"; then
    echo "ok: in the C locale the trace's mark is named U+00BB and shown as >>"
  else
    echo "FAIL: in the C locale the page does not name the trace's mark as U+00BB shown as >>"
    failed=1
  fi
fi
if [ "$checked" -eq 0 ]; then
  echo "neither man nor groff is installed: skipped"
  exit 77
fi
exit "$failed"

#!/bin/sh
# What make install installs is what the README's Install table lists, no
# more and no less, and each file is the project's own: cmake --install of
# this build folder under a temporary prefix.
#
#   tests/install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
cmake=${1:?usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR}
build=${2:?}
source=${3:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

if ! "$cmake" --install "$build" --prefix "$work/prefix" >"$work/log" 2>&1; then
  cat "$work/log"
  echo "FAIL: cmake --install failed"
  exit 1
fi
(cd "$work/prefix" && find . -type f | sed 's|^\./||' | sort) >"$work/installed"

# The table's rows: `dir/first`, `second`, ... where a bare name is in the
# folder of the first.
sed -n '/^## Install/,/^## /p' "$source/README.md" |
  sed -n '/^| Path |/,/^$/p' | grep '^| `' |
  awk -F'`' '{ dir = ""
    for (i = 2; i <= NF; i += 2) {
      path = $i
      if (i == 2) { dir = path; sub(/[^\/]*$/, "", dir) } else if (path !~ /\//) path = dir path
      print path
    } }' | sort >"$work/listed"
[ -s "$work/listed" ] || { echo "FAIL: no Install table in README.md"; exit 1; }
if ! cmp -s "$work/listed" "$work/installed"; then
  echo "FAIL: the README lists (<) other files than make install installs (>):"
  diff "$work/listed" "$work/installed"
  failed=1
else
  echo "ok: make install installs the $(wc -l <"$work/listed") files the README lists"
fi

for pair in share/man/man1/tavin.1:man/tavin.1 share/doc/tavin/README.md:README.md \
  share/doc/tavin/BENCHMARKS.md:BENCHMARKS.md share/doc/tavin/LICENSE:LICENSE \
  share/tavin/DISK.TXT:examples/DISK.TXT share/doc/tavin/lab.md:docs/lab.md \
  $(cd "$source/examples/lessons" && for f in *; do echo "share/tavin/lessons/$f:examples/lessons/$f"; done); do
  cmp -s "$work/prefix/${pair%%:*}" "$source/${pair#*:}" ||
    { echo "FAIL: ${pair%%:*} is not ${pair#*:}"; failed=1; }
done
"$work/prefix/bin/tavin" --version >/dev/null || { echo "FAIL: the installed tavin does not run"; failed=1; }
exit "$failed"

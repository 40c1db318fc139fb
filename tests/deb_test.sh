#!/bin/sh
# The Debian package, as make deb packs it: CPack packs this build folder into
# a temporary folder, and the package is taken apart with dpkg-deb. Its name,
# control fields, file list, owners and modes; a Depends line naming exactly
# the packages of the shared libraries the binary needs; the extracted tavin
# runs, and its compressed manual renders with man -l without a warning;
# lintian, when installed, finds no error; the README names the package. Exits 77, which CTest counts as
# skipped, without dpkg-deb or man.
#
#   tests/deb_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION
set -u
cpack=${1:?usage: deb_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION}
build=${2:?}
source=${3:?}
version=${4:?}
for tool in dpkg-deb man; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed: the Debian package is not checked (make deps installs it)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# ---- Packed from this build folder ----
if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not pack the build folder"
  exit 1
fi
deb="$work/package/tavin_$version-1_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
  ls "$work/package"
  echo "FAIL: no package named ${deb##*/}"
  exit 1
fi
echo "ok: packed ${deb##*/}"
grep -qF "sudo apt install ./build/${deb##*/}" "$source/README.md" ||
  fail "README.md does not give sudo apt install ./build/${deb##*/}"

# ---- Control fields ----
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tavin ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version-1" ] || fail "Version is '$(field Version)', not $version-1"
for name in Maintainer Section Priority Description Depends; do
  [ -n "$(field "$name")" ] || fail "no $name field"
done

# ---- The files, their owners and modes ----
dpkg-deb --contents "$deb" >"$work/contents"
for path in usr/bin/tavin usr/share/man/man1/tavin.1.gz usr/share/doc/tavin/README.md \
  usr/share/doc/tavin/BENCHMARKS.md usr/share/doc/tavin/copyright \
  usr/share/doc/tavin/changelog.Debian.gz usr/share/doc/tavin/lab.md usr/share/tavin/DISK.TXT \
  usr/share/tavin/lessons/README usr/share/tavin/lessons/PARTLY.TXT; do
  grep -q " \./$path\$" "$work/contents" || fail "$path is not in the package"
done
# Every entry root's, folders 0755, the binary 0755, every other file 0644.
awk '$2 != "root/root" ||
     ($1 ~ /^d/ && $1 != "drwxr-xr-x") ||
     ($1 ~ /^-/ && $NF == "./usr/bin/tavin" && $1 != "-rwxr-xr-x") ||
     ($1 ~ /^-/ && $NF != "./usr/bin/tavin" && $1 != "-rw-r--r--") ||
     ($1 !~ /^[-d]/)' "$work/contents" >"$work/odd"
if [ -s "$work/odd" ]; then
  fail "entries with the wrong owner or mode:"
  cat "$work/odd"
fi

# ---- Extracted, the files are the project's own ----
root="$work/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
cmp "$root/usr/share/tavin/DISK.TXT" "$source/examples/DISK.TXT" ||
  fail "the sample disk is not examples/DISK.TXT"
for doc in README.md BENCHMARKS.md; do
  cmp "$root/usr/share/doc/tavin/$doc" "$source/$doc" || fail "$doc is not the project's"
done
cmp "$root/usr/share/doc/tavin/lab.md" "$source/docs/lab.md" || fail "lab.md is not docs/lab.md"
diff -r "$root/usr/share/tavin/lessons" "$source/examples/lessons" >/dev/null ||
  fail "the lesson disks are not examples/lessons"
# The manual as Debian compresses it: gzip -9n, no name and no time inside.
gzip -9n -c "$source/man/tavin.1" | cmp - "$root/usr/share/man/man1/tavin.1.gz" ||
  fail "the manual is not man/tavin.1 compressed by gzip -9n"
# copyright: LICENSE's holder and text in Debian's form, and no LICENSE beside it.
copyright="$root/usr/share/doc/tavin/copyright"
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qx "Copyright: $holder" "$copyright" || fail "copyright does not name '$holder'"
sed -n '/^Copyright (c)/,$p' "$source/LICENSE" | tail -n +3 >"$work/license"
sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' \
  >"$work/copyright-license"
cmp -s "$work/license" "$work/copyright-license" || fail "copyright does not hold LICENSE's text"
[ ! -e "$root/usr/share/doc/tavin/LICENSE" ] || fail "LICENSE is packed beside copyright"
gzip -dc "$root/usr/share/doc/tavin/changelog.Debian.gz" | head -1 |
  grep -qF "tavin ($version-1) " || fail "changelog.Debian does not begin with tavin ($version-1)"

# ---- The binary: stripped, and it runs ----
binary="$root/usr/bin/tavin"
sections=$(readelf -S "$binary")
case "$sections" in *.symtab* | *.comment* | *.debug_*) fail "usr/bin/tavin is not stripped" ;; esac
shown=$("$binary" --version 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "the extracted tavin --version exits $status"
printf '%s\n' "$shown" | grep -qx "Version - $version" ||
  fail "the extracted tavin --version shows '$shown', not Version - $version"
echo "ok: the extracted tavin --version shows Version - $version"

# ---- Depends: the packages of the libraries it needs, no more, no fewer ----
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' >"$work/needed"
[ -s "$work/needed" ] || fail "usr/bin/tavin needs no shared library: not a dynamic binary?"
: >"$work/owners"
while read -r library; do
  path=$(ldd "$binary" | awk -v l="$library" '$1 == l && $2 == "=>" { print $3 }')
  owner=""
  for candidate in "$path" "$(realpath "$path" 2>/dev/null)" "${path#/usr}"; do
    [ -n "$candidate" ] || continue
    owner=$(dpkg -S "$candidate" 2>/dev/null | head -1 | sed 's/[:,].*//')
    [ -n "$owner" ] && break
  done
  if [ -n "$owner" ]; then
    echo "$owner" >>"$work/owners"
  else
    fail "no package owns $library ($path)"
  fi
done <"$work/needed"
owners=$(sort -u "$work/owners")
if [ "$depends" != "$owners" ]; then
  fail "Depends names '$(echo $depends)', the libraries it needs are in '$(echo $owners)'"
else
  echo "ok: Depends: $(field Depends)"
fi

# ---- The compressed manual renders without a warning ----
manual="$root/usr/share/man/man1/tavin.1.gz"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" >"$work/man.out" 2>"$work/man.err" ||
  echo "man exited with status $?" >>"$work/man.err"
if [ -s "$work/man.err" ]; then
  fail "man -l of the packaged manual warns:"
  cat "$work/man.err"
elif ! grep -q 'Нет места на диске!' "$work/man.out"; then
  fail "the packaged manual does not render its Russian messages"
else
  echo "ok: man -l renders the packaged manual without warnings"
fi
# The manual tells where the sample disk is, and it is there.
grep -q '/usr/share/tavin/DISK\.TXT' "$work/man.out" ||
  fail "the manual does not name /usr/share/tavin/DISK.TXT"

# ---- lintian ----
if command -v lintian >/dev/null 2>&1; then
  lintian --info --fail-on error "$deb" >"$work/lintian" 2>&1
  status=$?
  cat "$work/lintian"
  if [ "$status" -ne 0 ]; then
    fail "lintian finds errors (status $status)"
  else
    echo "ok: lintian finds no error"
  fi
else
  echo "lintian is not installed: not run (make deps installs it)"
fi
exit "$failed"

#!/bin/sh
# Makes examples/DISK.TXT, the sample disk a new user starts on, by typing a
# short session into Tavin. DRAFT is deleted at the end, so that
# UNERASE DRAFT has something to bring back. The session case sample-disk
# starts on a copy of it, and the map case sample-disk draws one; both are
# refreshed here too.
#
#   examples/make-disk.sh [path/to/tavin]     (default: build/dev/tavin)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tavin=$(cd "$(dirname "${1:-build/dev/tavin}")" && pwd)/$(basename "${1:-build/dev/tavin}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
: >DISK.TXT  # an empty image loads as a disk with 16 free slots
"$tavin" >/dev/null <<'SESSION'
create readme
Welcome to Tavin! DIR or XDIR lists the files, TYPE HELLO shows one, VER says who we are.
create hello
Привет! Это маленький текстовый диск: 16 файлов, 96 символов в каждом.
create notes
Keys: Backspace erases, Esc clears the line, an empty line ends Tavin.
create draft
An old draft. It was deleted; UNERASE DRAFT brings it back.
del draft
save disk.txt
SESSION
cp DISK.TXT "$here/DISK.TXT"
cp DISK.TXT "$here/../tests/sessions/sample-disk/before/DISK.TXT"
cp DISK.TXT "$here/../tests/map/sample-disk/image"

#!/bin/sh
# Makes the disk images of the map's golden cases, each tests/map/<case>/image:
# most by typing a session into Tavin on an empty disk, the hand-edited one
# byte by byte, the sample disk copied from examples/. Then run the map tests
# with TAVIN_UPDATE_MAPS=1 and read every golden file they rewrite.
#
#   tests/map/make-images.sh [path/to/tavin]     (default: build/test/tavin)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tavin=$(cd "$(dirname "${1:-build/test/tavin}")" && pwd)/$(basename "${1:-build/test/tavin}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# session CASE: types standard input into Tavin on an empty disk and keeps the
# disk it saves as the image of CASE.
session() {
  rm -f "$work/DISK.TXT"
  : >"$work/DISK.TXT"
  (cd "$work" && "$tavin" >/dev/null)
  mkdir -p "$here/$1"
  cp "$work/DISK.TXT" "$here/$1/image"
}

mkdir -p "$here/sample-disk"
cp "$here/../../examples/DISK.TXT" "$here/sample-disk/image"

mkdir -p "$here/empty-image"
: >"$here/empty-image/image"

# Sixteen files of 96 characters: every slot and every cluster taken.
i=0
{
  for name in alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi \
    omicron пример; do
    echo "create $name"
    printf 'File %2d of a full disk: sixteen files of ninety-six characters take all 48 clusters.\n' \
      "$i" | cut -c1-96
    i=$((i + 1))
  done
  echo "save disk.txt"
} | session full-disk

# DRAFT is deleted, then NEW takes FIRST's slot and, of DRAFT's two clusters,
# the first: UNERASE DRAFT would bring back NEW's text and then DRAFT's end.
reuse='create first
one cluster
create draft
Draft, two clusters: the first is soon reused, the second kept.
create last
the last file
del draft
del first
create new
New text that needs two clusters: 0 and 1, which was DRAFT.'
printf '%s\nsave disk.txt\n' "$reuse" | session deleted-partly-reused

# ... and then DRAFT undeleted: NEW and DRAFT both name cluster 1.
printf '%s\nunerase draft\nsave disk.txt\n' "$reuse" | session two-files-share-a-cluster

# ... or NEW deleted too: cluster 1 is named by two deleted files, and holds
# the text of NEW only.
printf '%s\ndel new\nsave disk.txt\n' "$reuse" | session deleted-over-deleted

# A full directory as a lesson's history leaves it: all sixteen slots used,
# REPORT deleted and its first cluster given to MUSIC by a CHANGE, CAKES
# deleted with clusters no other file names, the free clusters at the end.
# On a terminal of 80 by 24 it takes every fold to fit.
session full-directory <<'END'
create plan
Buy milk and bread
create song
Paint the fence on Saturday, then wash the car.
copy plan music
copy plan films
create budget
Chess club on Tuesday
copy song draft
create shop
The bridge is closed, so take the ferry after noon.
create report
Rehearsal at seven; bring the score and a pencil.
create memo
Fix the back light of the bike
copy draft todo
create pets
The meeting has moved to Thursday at ten, room 4.
copy budget chores
copy memo keys
copy films hobby
create maps
Plant the beans in April and the tomatoes in May.
create cakes
Dear Ann, the garden is full of roses and the pond is full of frogs.
copy song work
ren shop ideas
ren plan birds
del report
era pets
ren ideas diary
unerase pets
ren todo letter
change music
Dear Sam, thank you for the lovely tea set and card.
del cakes
save disk.txt
END

# A lesson's disk: eight slots, three deleted files whose clusters were
# reused in three ways. PLAN's only cluster went to SUMMARY (every cluster
# taken), LETTER's first to TODO (partly), MEMO's to nobody (all its own).
session partly-recoverable <<'END'
create readme
Start here: DIR lists the files.
create homework
Exercise 1: delete and undelete.
create names
Anna, Boris, Vera, Gleb, Dina.
create list
Bread, milk, tea.
create scores
Anna 5, Boris 4, Vera 5.
create plan
Plan: read, write, delete.
create letter
Dear class, this letter takes three clusters: UNERASE brings back what the new files left of it.
create memo
Memo: the lesson ends at ten.
del plan
del letter
del memo
del readme
del homework
create summary
Summary: five files live, three deleted; of those, one whole, one in part, one lost to this one.
create todo
To do: UNERASE MEMO, then TYPE.
save disk.txt
END

# A lesson's disk of eight slots, five of them deleted: too tall for a screen
# with an UNERASE line under each, so each goes into its slot's row. DRAFT
# and CRAFT are both @RAFT once deleted, and UNERASE reaches CRAFT's after
# DRAFT's; SUMMARY takes README's slot and clusters of DRAFT and LETTER; DEMO
# deleted is @EMO, which TYPE MEMO does not reach while MEMO is there.
session five-deleted <<'END'
create readme
Start here: DIR lists the files.
create names
Anna, Boris, Vera, Gleb, Dina.
create memo
Memo: bread, milk, tea.
create draft
First draft: a story of a boat.
create craft
Craft: fold a boat of paper.
create letter
Dear class, this letter takes three clusters: UNERASE brings back what the new files left of it.
create poem
Roses are red, the sea is blue.
create demo
Demo: UNERASE brings a file back.
del readme
del draft
del letter
del poem
create summary
Summary: three files live; of five deleted, some whole, some in part, one lost to this one.
del craft
del demo
save disk.txt
END

mkdir -p "$here/unerase-puzzles"
# Deleted entries edited by hand for what UNERASE reaches, and how: a name
# two deleted entries share, below which a live one differs only in its first
# letter; names no typed name gives (lower case, a blank inside, a control
# character); an empty file; a cluster off the disk; and clusters other files
# name too.
{
  printf 'DRAFT   0500----\r\n'     # 0: live
  printf '@RAFT   0501----\r\n'     # 1: deleted; TYPE DRAFT would show slot 0
  printf '@ote    0502----\r\n'     # 2: deleted, lower case: no typed name reaches it
  printf '@RAFT   0502----\r\n'     # 3: deleted, reached once slot 1 is back
  printf '@A B    0503----\r\n'     # 4: deleted, a blank inside its name
  printf '@\001X     0503----\r\n'  # 5: deleted, a control character in its name
  printf '@MPTY   0004----\r\n'     # 6: deleted, no characters
  printf '@FF     409904--\r\n'     # 7: deleted, cluster 99 off the disk
  printf '@HARED  1005----\r\n'     # 8: deleted, cluster 5 ...
  printf '@LSO    1005----\r\n'     # 9: ... named by this deleted entry too
  printf 'KEEP    0506----\r\n'     # 10: live, cluster 6 ...
  printf '@EEP    4006----\r\n'     # 11: ... taken from this deleted one
  printf 'ONE     0507----\r\n'     # 12: live, cluster 7 ...
  printf 'TWO     0507----\r\n'     # 13: live, cluster 7 too ...
  printf '@HREE   400708--\r\n'     # 14: ... and deleted THREE's first
  printf '@\r\n'                    # 15: free
  printf 'Live.@@@@@@@@@@@\r\n@@@@@@@@@@@@@@@@\r\n'
  printf 'First draft.@@@@\r\n@@@@@@@@@@@@@@@@\r\n'
  printf 'Second draft.@@@\r\n@@@@@@@@@@@@@@@@\r\n'
  printf 'Odd names.@@@@@@\r\n@@@@@@@@@@@@@@@@\r\n'
  printf 'Off the disk, bu\r\nt this is here.@\r\n'
  printf 'Shared.@@@@@@@@@\r\n@@@@@@@@@@@@@@@@\r\n'
  printf 'Kept.@@@@@@@@@@@\r\n@@@@@@@@@@@@@@@@\r\n'
  printf 'One or two.@@@@@\r\n@@@@@@@@@@@@@@@@\r\n'
  printf 'The rest of THRE\r\nE, still here.@@\r\n'
} >"$here/unerase-puzzles/image"

mkdir -p "$here/invalid-fields"
# Entries edited by hand: invalid length fields, clusters off the disk, an
# empty sector, number fields in every form the rule takes, bytes that act on
# the screen or would start an escape sequence.
{
  printf 'BADLEN  X500----\r\n'       # 0: live, the length is no number
  printf 'OFFDISK 409901--\r\n'       # 1: live, cluster 99 off the disk
  printf '@FFDISK 05-5----\r\n'       # 2: deleted, cluster -5 off the disk
  printf '\r\n'                       # 3: empty text
  printf 'SHORT\r\n'                  # 4: live, no fields at all
  printf '@\r\n'                      # 5: free
  printf 'HEX     $A$2----\r\n'       # 6: length 10, cluster 2
  printf 'BLANKS   5 3 4--\r\n'       # 7: length 5, clusters 3 and 4
  printf 'E\033[31mX\0071605----\r\n'  # 8: ESC and bell in the name, cluster 5
  printf '@OST    4006+7--\r\n'       # 9: deleted, clusters 6 and 7
  printf 'NONE    00------\r\n'       # 10: live, no cluster
  printf 'NEG     -5-1----\r\n'       # 11: length -5, cluster field -1
  printf 'LONGLEN 5008----\r\n'       # 12: length 50, one cluster of 32
  printf 'TAKEN   0510----\r\n'       # 13: live, cluster 10 ...
  printf '@AKEN   0510----\r\n'       # 14: ... which a deleted entry names too
  printf '@X      XX11----\r\n'       # 15: free: "@" and no valid length
  printf 'Cluster zero @@@\r\n@@@@@@@@@@@@@@@@\r\n'
  printf 'Cluster one, off\r\ndisk neighbour.@\r\n'
  printf 'Ten in hex@@@@@@\r\n@@@@@@@@@@@@@@@@\r\n'
  printf 'Blank@@@@@@@@@@@\r\n@@@@@@@@@@@@@@@@\r\n'
  printf 'Four@@@@@@@@@@@@\r\n@@@@@@@@@@@@@@@@\r\n'
  printf 'Bell\007LF\nESC\033[1m!\r\n@@@@@@@@@@@@@@@@\r\n'
  printf 'Lost text, clust\r\ner six and then \r\n'
  printf 'seven, still the\r\nre.@@@@@@@@@@@@@\r\n'
  printf 'Fifty asked, thi\r\nrty-two here.@@@\r\n'
  printf 'Cluster nine@@@@\r\n@@@@@@@@@@@@@@@@\r\n'
  printf 'Taken.@@@@@@@@@@\r\n@@@@@@@@@@@@@@@@\r\n'
  printf 'Named by a free \r\nslot: no file.@@\r\n'
} >"$here/invalid-fields/image"

#!/usr/bin/env bash
# Writes the seed corpus of the fuzz targets: fuzz/corpus/session/ and
# fuzz/corpus/line_editor/. Every seed is made here; run it again after
# changing it and commit what it writes. The inputs of faults the fuzzers
# found once (regression-*) are made by no script and are kept.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p corpus/session corpus/line_editor
find corpus/session corpus/line_editor -maxdepth 1 -type f ! -name 'regression-*' -delete

sep=$'=== SCRIPT ===\n'

# A disk image from sector lines (CR LF after each).
image() {
  local line
  for line in "$@"; do printf '%s\r\n' "$line"; done
}

free=@@@@@@@@@@@@@@@@
sample=$(cat ../examples/DISK.TXT; printf x)  # keeps its last line end
sample=${sample%x}

session() {  # name, image bytes, script
  printf '%s%s%s' "$2" "$sep" "$3" >"corpus/session/$1"
}

everything=$'dir\nxdir\ntype hello\ncreate memo\nBuy milk\nxdir\ndel memo\nunerase memo\ntype memo
change hello\nA new text, longer than thirty-two characters, in two clusters\ncopy hello h2
ren h2 h3\nera h3\nunerase Z3\nsave a.txt\nload a.txt\nload nosuch.txt\nver\n\n'
session sample "$sample" "$everything"
session empty_image "" $'xdir\ncreate a\n\ncreate b\nHELLO\nsave b.txt\nload b.txt\nxdir\n'
session never_loaded_style "$(image '' '' '' '')" $'create x\nabc\ncopy x y\ndir\n'
session full_directory "$(for i in $(seq 10 25); do printf 'F%-7s00%02d----\r\n' "$i" "$i"; done)" \
  $'create new\ntext\nxdir\ndel f10\ncreate new\ntext\nxdir\n'
session full_clusters "$(for i in $(seq 0 15); do printf 'F%-7s96%02d%02d%02d\r\n' "$i" $((3*i)) $((3*i+1)) $((3*i+2)); done)" \
  $'del f0\ncreate a\n'"$(printf 'x%.0s' $(seq 1 120))"$'\nxdir\nunerase xf0\n'
session odd_fields "$(image 'HEX     $A$1$2--' 'NEG     05-5-1--' 'SHORT' 'BLANKS   5 1 2 3' \
  'PLUS    +5+1----' '@DELETED0500----' '        0501----' 'TOOLONG 9999999999' "$free")" \
  $'xdir\ntype hex\ntype neg\ntype short\ntype\ncopy neg n2\nren blanks @hid\nunerase @deleted\n'
session line_rules $'ONE\nTWO\r\nTHREE\rFOUR\r\n'"$(printf 'x%.0s' $(seq 1 40))"$'\r\n\r\nAB\x1aCD\r\n' \
  $'xdir\nsave r.txt\nload r.txt\nxdir\n'
# NUL bytes cannot live in a shell string: printf writes this one.
printf '\0\1\a\b\033[31m\377\376\200\240\r\nNAME\0   0500----\r\n%sxdir\ntype name\0\ncreate \320\266\320\270\nt\0\303(\377\342\202\n' \
  "$sep" >corpus/session/bytes_of_every_kind
session editing_keys "$sample" $'dirx\x7f\x7f\r\nxdi\x13\x13dir\r\nver\x1b[A\x1bOP\r\n\x01ver\rcreate k\n\x04\x06\x06\n\x1b\ntype k\n'
session save_load_names "$sample" $'save A\nsave b.TXT\nload a\nsave  c\nload\nsave\nload B.TXT extra words\nsave IMAGE.TXT\nload image.txt\n'
session change_and_unerase "$sample" $'change notes\nnew\nunerase notes\nxdir\nchange readme\n\nunerase @raft\nunerase draft\nxdir\ntype draft\n'
session cyrillic "$(image 'ФАЙЛ    0500----')" $'create файл\nпривет мир\ntype файл\ndir\n'
# Images past LOAD's block of 64 KiB, so that the fuzzer starts at its edges:
# long CR LF lines, their ends round byte 65,536; and LF lines of every
# length, with empty ones, lone CRs and a Ctrl-Z, over three blocks.
{
  for k in $(seq 0 63); do printf 'LINE%02d %01013d\r\n' "$k" 0; done
  for k in $(seq 0 15); do printf 'EDGE%02d@@%0*d\r\n' "$k" "$k" 0; done
  printf 'F       0500----\r\n'
} >"corpus/session/image_past_a_block"
printf '%sxdir\ntype f\nsave big.txt\nload image.txt\nxdir\n' "$sep" >>corpus/session/image_past_a_block
{
  for k in $(seq 1 100); do
    printf 'L%03d%0*d\n' "$k" $((1000 + k * 37 % 1500)) 0
    [ $((k % 9)) -eq 0 ] && printf '\n\r'
  done
  printf 'END\x1aafter the end\n'
} >"corpus/session/lf_image_over_three_blocks"
printf '%sxdir\ndir\nload image.txt\n' "$sep" >>corpus/session/lf_image_over_three_blocks

# ---- The line editor: three setup bytes, then keys -------------------------------
keys() {  # name, setup byte 0, byte 1, byte 2, keys
  { printf "\\x$2\\x$3\\x$4"; printf '%s' "$5"; } >"corpus/line_editor/$1"
}
keys pipe_plain 00 00 00 $'ver\ncreate memo\r\nBuy milk\r'
keys pipe_erase 00 00 00 $'abc\x7f\x08\x13d\x01xyz\x1b\n'
keys pipe_recall 00 00 00 $'hello world\n\x04\x04\x06\nhe\x06\n'
keys pipe_utf8 00 00 00 $'\xd0\xb6\xd1\x91\xe2\x96\x91 \xc3( \xe0\x80 \xed\xa0\x80 \xf0\x9f\x98\x80 \xff\n'
keys pipe_long 00 00 00 "$(printf 'x%.0s' $(seq 1 140))"$'\n'
keys pipe_sequences 00 00 00 $'a\x1b[1;5Cb\x1bOPc\x1b[200~d\x1bxe\n'
keys terminal_80 01 06 00 $'abc\x7fd\r'
keys terminal_wrap 0b 06 ff "$(printf 'y%.0s' $(seq 1 20))"$'\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x01z\r'
keys terminal_narrow 03 01 55 $'ab\x1b\x1bcd\x7f\x7f\x7f\x7fe\r'
keys terminal_width_one 01 00 ff $'abc\x7f\x7f\x7f\x7fq\x1b'
keys terminal_prompt_fills_row 09 08 aa $'\xd0\xb6x\x7f\x7f\x7fw\x1b[D\r'
echo "seeds: $(ls corpus/session | wc -l) session, $(ls corpus/line_editor | wc -l) line editor"

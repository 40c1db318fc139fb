#!/bin/sh
# The layers as the build enforces them: a source of layer L is compiled with
# L's own include folder (layers/L in the build folder), and an include that
# reaches up or sideways, or into another layer's private header, must fail,
# while the faces below L must be found.
#
#   layers_test.sh CXX BUILD_FOLDER
set -u
cxx=$1
layers=$2/layers
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
failures=0

# check LAYER HEADER found|refused
check() {
  printf '#include "%s"\n' "$2" >"$probe_dir/probe.cpp"
  if "$cxx" -std=c++20 -fsyntax-only -I"$layers/$1" "$probe_dir/probe.cpp" 2>"$probe_dir/err"; then
    got=found
  elif grep -q "$2: No such file" "$probe_dir/err"; then
    got=refused
  else
    got="broken: $(head -n 3 "$probe_dir/err")"
  fi
  if [ "$got" != "$3" ]; then
    echo "layer $1, #include \"$2\": want $3, got $got"
    failures=$((failures + 1))
  fi
}

# Upward and sideways: a lower layer cannot name a higher one, nor a mode
# another mode.
check text console/console.h refused
check console disk/disk.h refused
check disk clusters/clusters.h refused
check disk fs/fs.h refused
check clusters fs/fs.h refused
check fs shell/shell.h refused
check fs trace/trace.h refused
check fs map/map.h refused
check trace shell/shell.h refused
check trace map/map.h refused
check shell map/map.h refused
check shell exercise/exercise.h refused
check map shell/shell.h refused
check map trace/trace.h refused
check map exercise/exercise.h refused
check exercise map/map.h refused
# Private headers stay inside their layer.
check fs disk/image.h refused
check shell console/terminal.h refused
check map console/line_editor.h refused
# What each may see: its own folder, and the faces below it.
check console console/terminal.h found
check disk disk/image.h found
check fs disk/disk.h found
check fs clusters/clusters.h found
check trace fs/fs.h found
check shell trace/trace.h found
check shell text/bytes.h found
check map fs/fs.h found
check map console/screen.h found
check exercise shell/shell.h found

[ "$failures" -eq 0 ] || exit 1
echo "every layer sees its own folder and the faces below it, and nothing else"

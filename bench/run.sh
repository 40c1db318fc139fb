#!/usr/bin/env bash
# Tavin's benchmarks, in one run (`make bench`):
#   1. micro-benchmarks of ExecuteCommand for each command (Google Benchmark);
#   2. the whole program on scripted sessions of N = 10,000, 100,000 and
#      1,000,000 mixed commands, on two mixes (bench/make_session, and the same
#      with 2% LOAD and 0.1% SAVE), output to /dev/null, each run paired with
#      `cat` moving the same input and output bytes (Tavin, cat, Tavin, cat,
#      ...): the median, min and max of the times and of the per-pair ratios;
#      the largest of each mix again in a folder in memory, where SAVE's
#      syncs wait for nothing;
#   3. instructions per command on both mixes, and per LOAD of a full image
#      (valgrind --tool=callgrind; repeatable), and where start-up's go;
#   4. heap allocations for each N (valgrind's heap summary);
#   5. start-up to exit on an empty session, and peak memory;
#   6. a keystroke echoed on a pseudo-terminal;
#   7. the trace: a session of the base mix with and without --trace, timed
#      and counted in instructions.
# It measures and reports; it asserts nothing. See BENCHMARKS.md.
#
#   BUILD=build JOBS=4 bash bench/run.sh
#   REPEATS=9 (pairs timed for each session)  SIZES="10000 100000 1000000"
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
BUILD=${BUILD:-build}
JOBS=${JOBS:-$(nproc)}
REPEATS=${REPEATS:-9}
SIZES=${SIZES:-"10000 100000 1000000"}
build="$root/$BUILD/bench"
work="$root/$BUILD/bench-work"

section() { printf '\n== %s\n' "$1"; }

section "Machine"
echo "cpus (nproc): $(nproc)"
echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "memory: $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "kernel: $(uname -sr); compiler: $(c++ --version | head -1)"

section "Build (Release, -DTAVIN_BENCH=ON) in $BUILD/bench"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVIN_BENCH=ON -DTAVIN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$JOBS" >/dev/null
tavin="$build/tavin"
echo "built $tavin"

rm -rf "$work"
mkdir -p "$work"
cp examples/DISK.TXT "$work/DISK.TXT"
cp examples/DISK.TXT "$work/BENCH.TXT"  # what the sessions' LOAD brings back

section "1. ExecuteCommand of each command (in the process; pairs undo each other)"
"$build/bench/command_bench"

# The two mixes: bench/make_session as it is, and with --reloading.
mixes=(base reloading)

# Seconds taken by the command in "$@", reading $1 and writing to /dev/null.
time_run() {
  local input=$1 start end
  shift
  start=$EPOCHREALTIME
  "$@" <"$input" >/dev/null
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }'
}

# The median, min and max of the numbers on standard input, one a line.
median_min_max() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    print m, v[1], v[NR] }'
}

section "2. The whole program on scripted sessions, paired with cat ($REPEATS pairs: median [min-max])"
echo "mix base: bench/make_session; mix reloading: make_session --reloading (2% LOAD, 0.1% SAVE)"
printf '%-10s %8s %11s %11s %26s %11s %24s %22s\n' mix N "input B" "output B" "tavin s" commands/s \
  "cat s" "ratio (per pair)"
# Times the session of mix $1 and size $2 in the current folder, paired with
# cat, and prints its row, labelled $3.
time_session() {
  local mix=$1 n=$2 label=$3 session options=()
  session="session-$mix-$n.txt"
  [[ $mix == reloading ]] && options=(--reloading)
  [[ -e $session ]] || "$build/bench/make_session" "${options[@]}" "$n" >"$session"
  "$tavin" <"$session" >"output-$n.txt"
  # cat reads and writes as many bytes as Tavin reads and writes.
  cat "$session" "output-$n.txt" >"both-$n.txt"
  # Files still waiting for the disk would be flushed by the first SAVE's
  # fsync, inside the timing.
  sync
  : >times-tavin.txt
  : >times-cat.txt
  : >ratios.txt
  for ((run = 0; run < REPEATS; ++run)); do
    t=$(time_run "$session" "$tavin")
    c=$(time_run "both-$n.txt" cat)
    echo "$t" >>times-tavin.txt
    echo "$c" >>times-cat.txt
    awk -v t="$t" -v c="$c" 'BEGIN { print t / c }' >>ratios.txt
  done
  read -r t t_min t_max < <(median_min_max <times-tavin.txt)
  read -r c c_min c_max < <(median_min_max <times-cat.txt)
  read -r r r_min r_max < <(median_min_max <ratios.txt)
  awk -v mix="$label" -v n="$n" -v i="$(stat -c %s "$session")" -v o="$(stat -c %s "output-$n.txt")" \
    -v t="$t" -v t1="$t_min" -v t2="$t_max" -v c="$c" -v c1="$c_min" -v c2="$c_max" \
    -v r="$r" -v r1="$r_min" -v r2="$r_max" 'BEGIN {
      printf "%-10s %8d %11d %11d %8.4f [%.4f-%.4f] %11.0f %6.4f [%.4f-%.4f] %5.1f [%.1f-%.1f]\n",
        mix, n, i, o, t, t1, t2, n / t, c, c1, c2, r, r1, r2 }'
  rm -f "output-$n.txt" "both-$n.txt" times-tavin.txt times-cat.txt ratios.txt
}

cd "$work"
for mix in "${mixes[@]}"; do
  for n in $SIZES; do
    time_session "$mix" "$n" "$mix"
  done
done
# Each SAVE waits for the disk twice (fsync of the new image, then of its
# folder): 100 of them in the base mix's 1,000,000 commands, 1,000 in the
# reloading mix's. In a folder in memory the syncs cost nothing, which leaves
# the processor's share.
memory=$(findmnt -n -o TARGET -t tmpfs /dev/shm 2>/dev/null | head -n 1 || true)
if [[ -n $memory && -w $memory ]]; then
  largest=${SIZES##* }
  in_memory=$(mktemp -d "$memory/tavin-bench.XXXXXX")
  cp DISK.TXT BENCH.TXT "session-base-$largest.txt" "session-reloading-$largest.txt" "$in_memory/"
  for mix in "${mixes[@]}"; do
    (cd "$in_memory" && time_session "$mix" "$largest" "$mix*")
  done
  rm -rf "$in_memory"
  echo "(*: in a folder on $memory, a tmpfs, where fsync waits for nothing)"
fi
cd "$root"

# Instructions valgrind --tool=callgrind counts for "$@", reading $1; more
# callgrind options may come before the command.
instructions() {
  local input=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$input" 2>&1 >/dev/null |
    awk '/Collected/ { print $4 }'
}

if command -v valgrind >/dev/null 2>&1; then
  section "3. Instructions (valgrind --tool=callgrind)"
  cd "$work"
  empty=$(instructions /dev/null "$tavin")
  in_main=$(instructions /dev/null --toggle-collect=main "$tavin")
  load_start=$(instructions /dev/null --collect-atstart=no --toggle-collect='tavin::LoadDisk*' "$tavin")
  echo "empty session (start-up and exit): $empty instructions; in main $in_main," \
    "of them in LoadDisk $load_start; the rest is the dynamic loader, libc's start and exit"
  # LOAD of a full image: the sample disk, 112 lines of 16 characters.
  for ((k = 0; k < 1000; ++k)); do echo "load bench.txt"; done >loads.txt
  echo >>loads.txt
  total=$(instructions loads.txt "$tavin")
  in_load=$(instructions loads.txt --collect-atstart=no --toggle-collect='tavin::LoadDisk*' "$tavin")
  awk -v t="$total" -v e="$empty" -v l="$in_load" -v s="$load_start" 'BEGIN {
    printf "LOAD of a full image (1,000 of them): %.0f instructions per command, %.0f in LoadDisk\n",
      (t - e) / 1000, (l - s) / 1000 }'
  rm -f loads.txt
  printf '%-9s %10s %16s %14s %24s\n' mix N instructions "per command" "per command, less start"
  for mix in "${mixes[@]}"; do
    for n in $SIZES; do
      total=$(instructions "session-$mix-$n.txt" "$tavin")
      awk -v mix="$mix" -v n="$n" -v t="$total" -v e="$empty" \
        'BEGIN { printf "%-9s %10d %16.0f %14.0f %24.0f\n", mix, n, t, t / n, (t - e) / n }'
    done
  done

  section "4. Heap allocations (valgrind's heap summary)"
  printf '%-9s %10s  %s\n' mix N "heap usage"
  summary=$(valgrind "$tavin" </dev/null 2>&1 >/dev/null | sed -n 's/.*total heap usage: //p')
  printf '%-9s %10s  %s\n' "" "empty" "$summary"
  for mix in "${mixes[@]}"; do
    for n in $SIZES; do
      summary=$(valgrind "$tavin" <"session-$mix-$n.txt" 2>&1 >/dev/null |
        sed -n 's/.*total heap usage: //p')
      printf '%-9s %10d  %s\n' "$mix" "$n" "$summary"
    done
  done
  cd "$root"
else
  section "3, 4. valgrind is not installed: instructions and heap allocations not counted"
fi

section "5. Start-up to exit on an empty session"
"$build/bench/startup_bench" "$tavin" "$work" 500
if [[ -x /usr/bin/time ]]; then
  (cd "$work" && /usr/bin/time -f "one run by /usr/bin/time: %e s elapsed, %M KB peak resident" \
    "$tavin" </dev/null >/dev/null)
fi

section "6. A keystroke echoed on a pseudo-terminal"
"$build/bench/echo_latency" "$tavin" "$work" 10000

section "7. The trace (tavin --trace): the base mix of 100,000 commands, output to /dev/null"
# Without --trace the command path holds one flag test for it; with it, the
# trace compares the disk with its copy after each command and writes lines.
cd "$work"
traced_n=100000
session="session-base-$traced_n.txt"
[[ -e $session ]] || "$build/bench/make_session" "$traced_n" >"$session"
printf '%-14s %26s %13s %16s\n' "" "seconds ($REPEATS runs)" "output B" "instructions/cmd"
for options in "" "--trace"; do
  : >times.txt
  for ((run = 0; run < REPEATS; ++run)); do
    # shellcheck disable=SC2086 # $options is no word or one
    time_run "$session" "$tavin" $options >>times.txt
  done
  read -r t t_min t_max < <(median_min_max <times.txt)
  # shellcheck disable=SC2086
  bytes=$("$tavin" $options <"$session" | wc -c)
  per_command="-"
  if command -v valgrind >/dev/null 2>&1; then
    # shellcheck disable=SC2086
    total=$(instructions "$session" "$tavin" $options)
    per_command=$(awk -v t="$total" -v n="$traced_n" 'BEGIN { printf "%.0f", t / n }')
  fi
  awk -v label="${options:-without trace}" -v t="$t" -v t1="$t_min" -v t2="$t_max" -v b="$bytes" \
    -v i="$per_command" 'BEGIN { printf "%-14s %8.4f [%.4f-%.4f] %13d %16s\n", label, t, t1, t2, b, i }'
  rm -f times.txt
done
cd "$root"

rm -f "$work"/session-*.txt

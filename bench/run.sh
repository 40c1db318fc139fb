#!/usr/bin/env bash
# Tavin's benchmarks, in one run (`make bench`):
#   1. micro-benchmarks of ExecuteCommand for each command (Google Benchmark);
#   2. the whole program on scripted sessions of N = 10,000, 100,000 and
#      1,000,000 mixed commands, output to /dev/null, against `cat` moving the
#      same input and output bytes: commands per second and the ratio;
#   3. instructions per command (valgrind --tool=callgrind; repeatable);
#   4. heap allocations for each N (valgrind's heap summary);
#   5. start-up to exit on an empty session, and peak memory;
#   6. a keystroke echoed on a pseudo-terminal.
# It measures and reports; it asserts nothing. See BENCHMARKS.md.
#
#   BUILD=build JOBS=4 bash bench/run.sh
#   REPEATS=5 (best of, for timings)  SIZES="10000 100000 1000000"
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
BUILD=${BUILD:-build}
JOBS=${JOBS:-$(nproc)}
REPEATS=${REPEATS:-5}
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

# Seconds taken by the command in "$@", best of REPEATS, reading $input and
# writing to /dev/null.
best_of() {
  local best="" start end took
  for ((run = 0; run < REPEATS; ++run)); do
    start=$EPOCHREALTIME
    "$@" <"$input" >/dev/null
    end=$EPOCHREALTIME
    took=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }')
    if [[ -z $best ]] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$took; fi
  done
  echo "$best"
}

section "2. The whole program on a scripted session, against cat (best of $REPEATS)"
printf '%10s %12s %12s %10s %14s %10s %8s\n' N "input B" "output B" "tavin s" "commands/s" "cat s" ratio
cd "$work"
for n in $SIZES; do
  "$build/bench/make_session" "$n" >"session-$n.txt"
  "$tavin" <"session-$n.txt" >"output-$n.txt"
  # cat reads and writes as many bytes as Tavin reads and writes.
  cat "session-$n.txt" "output-$n.txt" >"both-$n.txt"
  # Files still waiting for the disk would be flushed by the first SAVE's
  # fsync, inside the timing.
  sync
  input="session-$n.txt"
  t_tavin=$(best_of "$tavin")
  input="both-$n.txt"
  t_cat=$(best_of cat)
  awk -v n="$n" -v i="$(stat -c %s "session-$n.txt")" -v o="$(stat -c %s "output-$n.txt")" \
    -v t="$t_tavin" -v c="$t_cat" \
    'BEGIN { printf "%10d %12d %12d %10.4f %14.0f %10.4f %8.1f\n", n, i, o, t, n / t, c, t / c }'
  rm -f "output-$n.txt" "both-$n.txt"
done
cd "$root"

if command -v valgrind >/dev/null 2>&1; then
  section "3. Instructions per command (valgrind --tool=callgrind)"
  cd "$work"
  empty=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tavin" </dev/null 2>&1 \
    >/dev/null | awk '/Collected/ {print $4}')
  echo "empty session (start-up and exit): $empty instructions"
  printf '%10s %16s %14s %24s\n' N instructions "per command" "per command, less start"
  for n in $SIZES; do
    total=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tavin" <"session-$n.txt" 2>&1 \
      >/dev/null | awk '/Collected/ {print $4}')
    awk -v n="$n" -v t="$total" -v e="$empty" \
      'BEGIN { printf "%10d %16.0f %14.0f %24.0f\n", n, t, t / n, (t - e) / n }'
  done

  section "4. Heap allocations (valgrind's heap summary)"
  printf '%10s  %s\n' N "heap usage"
  summary=$(valgrind "$tavin" </dev/null 2>&1 >/dev/null | sed -n 's/.*total heap usage: //p')
  printf '%10s  %s\n' "empty" "$summary"
  for n in $SIZES; do
    summary=$(valgrind "$tavin" <"session-$n.txt" 2>&1 >/dev/null | sed -n 's/.*total heap usage: //p')
    printf '%10d  %s\n' "$n" "$summary"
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

rm -f "$work"/session-*.txt

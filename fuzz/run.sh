#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS
# (default 60), starting from the seeds in fuzz/corpus/<target>/. Prints the
# executions and the time of each run; fails when a target finds a crash, and
# leaves the input that crashed it in $BUILD/fuzz/artifacts/.
#
#   BUILD=build JOBS=8 FUZZ_SECONDS=60 bash fuzz/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs=${JOBS:-$(nproc)}
seconds=${FUZZ_SECONDS:-60}
fuzz_build="$build/fuzz"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, nothing to do" >&2
  exit 1
fi

cmake -S "$root" -B "$fuzz_build" -DCMAKE_CXX_COMPILER=clang++ -DTAVIN_FUZZ=ON -DTAVIN_TESTS=OFF \
  -DTAVIN_WERROR=ON >/dev/null
echo "== fuzzing: each target for $seconds s, built with clang in $fuzz_build"
cmake --build "$fuzz_build" -j"$jobs" --target fuzz_session fuzz_line_editor >/dev/null

# The fuzzers run in a folder of their own: paths given to them are absolute.
mkdir -p "$fuzz_build/artifacts"
status=0
passed=0
failed=0
for target in session line_editor; do
  binary="$fuzz_build/fuzz/fuzz_$target"
  corpus="$fuzz_build/corpus/$target"  # grows between runs; the seeds stay as committed
  mkdir -p "$corpus"
  log="$fuzz_build/fuzz_$target.log"
  dict=()
  [ -f "$root/fuzz/$target.dict" ] && dict=(-dict="$root/fuzz/$target.dict")
  # A session's image may pass LOAD's 64 KiB block, twice over and more; a
  # keyboard line is short.
  max_len=8192
  [ "$target" = session ] && max_len=262144
  echo "fuzz $target: running for $seconds s"
  started=$(date +%s%N)
  set +e
  "$binary" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "${dict[@]}" \
    -artifact_prefix="$fuzz_build/artifacts/$target-" "$corpus" "$root/fuzz/corpus/$target" \
    >"$log" 2>&1
  result=$?
  set -e
  ended=$(date +%s%N)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  tenths=$(((ended - started) / 100000000))
  printf 'fuzz %-12s %10s executions in %4d.%d s (%s/s)' "$target" "${runs:-?}" \
    $((tenths / 10)) $((tenths % 10)) "${rate:-?}"
  if [ "$result" -ne 0 ]; then
    echo "  FAILED (status $result)"
    grep -E 'ERROR|invariant|SUMMARY|Test unit written' "$log" | head -20 || true
    echo "full log: $log"
    status=1
    failed=$((failed + 1))
  else
    echo "  no crash"
    passed=$((passed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
exit $status

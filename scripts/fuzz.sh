#!/usr/bin/env bash
# Builds the libFuzzer targets (build/fuzz: clang, ASan + UBSan, coverage
# instrumentation in every library) and runs each for a bounded time on a
# scratch copy of its seed corpus, two at a time. A crash, leak, timeout or
# sanitizer report fails the run; the reproducer lands in out/fuzz/<target>/.
#
#   scripts/fuzz.sh                 every target, KELVO_FUZZ_SECONDS (45) each
#   scripts/fuzz.sh matrix ...      only the named targets
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${KELVO_FUZZ_SECONDS:-45}
targets=(advanced_setting motion_event stroke_rect matrix straight_stroke canvas_pool)
[ $# -gt 0 ] && targets=("$@")

CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVO_SANITIZE=address,undefined -DKELVO_BUILD_FUZZERS=ON -DKELVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/fuzz" -j"$(nproc)" --target "${targets[@]/%/_fuzzer}"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run() {  # run <target>: the committed corpus is only read; new inputs go to scratch
  local t=$1
  mkdir -p "$scratch/$t" "$root/out/fuzz/$t"
  cp "$root/fuzz/corpus/$t/"* "$scratch/$t/"
  if "$root/build/fuzz/bin/${t}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$root/out/fuzz/$t/" "$scratch/$t" >"$scratch/$t.log" 2>&1; then
    echo "fuzz $t: ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$t.log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz $t: FAILED, reproducer in out/fuzz/$t/"
    tail -n 60 "$scratch/$t.log"
    return 1
  fi
}

failed=0
pids=()
names=()
for t in "${targets[@]}"; do
  run "$t" & pids+=($!); names+=("$t")
  if [ ${#pids[@]} -ge 2 ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
[ $failed -eq 0 ] || { echo "=== fuzz: FAILED ==="; exit 1; }
echo "=== fuzz: all targets clean ==="

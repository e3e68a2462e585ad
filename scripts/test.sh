#!/usr/bin/env bash
# Builds from scratch and runs every test, stage by stage: the plain build;
# the same against sibling libraries installed apart; the whole suite again
# under AddressSanitizer + UndefinedBehaviorSanitizer, then under
# ThreadSanitizer; the fuzz targets (scripts/fuzz.sh); the plain build
# cross-compiled for arm64 with its tests under qemu-user. Any failure or
# sanitizer report fails the run.
#
#   scripts/test.sh                every stage (what CI runs)
#   scripts/test.sh --quick        the plain stage only, its build kept between runs
#   scripts/test.sh tsan arm64     the named stages only, from scratch
#                                  (plain external-siblings asan-ubsan tsan fuzz arm64)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
all_stages=(plain external-siblings asan-ubsan tsan fuzz arm64)
quick=0
if [ "${1:-}" = "--quick" ]; then
  quick=1
  shift
  [ $# -eq 0 ] || { echo "--quick runs the plain stage alone" >&2; exit 2; }
  set -- plain
fi
[ $# -gt 0 ] || set -- "${all_stages[@]}"
for s in "$@"; do
  [[ " ${all_stages[*]} " == *" $s "* ]] || { echo "unknown stage '$s' (${all_stages[*]})" >&2; exit 2; }
done
selected_stages=" $* "
want() { [[ "$selected_stages" == *" $1 "* ]]; }

# Everything is installed first, so that a missing package fails the run
# before any build rather than after the native stages.
if want arm64; then KELVO_WITH_ARM64=1 bash scripts/setup-deps.sh; else bash scripts/setup-deps.sh; fi

jobs=$(nproc)
started=$SECONDS

stage() {  # stage <name> <build dir> <cmake args...>
  local name=$1 dir=$2 begin=$SECONDS
  shift 2
  echo "=== stage: $name ==="
  [ $quick -eq 1 ] || rm -rf "$dir"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 300)
  echo "=== stage $name passed in $((SECONDS - begin)) s ==="
}

want plain && stage plain "$root/build/plain"

if want external-siblings; then
  # The library and plug-ins alone, built against sibling libraries given
  # from outside (the stand-ins, built and installed on their own), and the
  # whole suite run against those files.
  prefix="$root/build/siblings-prefix"
  rm -rf "$prefix"
  if [ ! -f "$root/build/plain/CMakeCache.txt" ] || ! want plain; then
    cmake -S "$root" -B "$root/build/siblings-only" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKELVO_BUILD_TESTS=OFF >/dev/null
    cmake --build "$root/build/siblings-only" -j"$jobs" --target KelvoBase KelvoRenderer KelvoGraphics \
      KelvoModel KelvoSystemProperties
    from="$root/build/siblings-only"
  else
    from="$root/build/plain"
  fi
  cmake --install "$from" --prefix "$prefix" --component KelvoSiblings >/dev/null
  stage external-siblings "$root/build/external" -DKELVO_SIBLINGS=external -DKELVO_SIBLINGS_PREFIX="$prefix"
fi

# halt_on_error: the first report ends the test with a failure; leaks count.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# gcc leaves float-to-integer overflow out of "undefined"; it is asked for by
# name (an out-of-range conversion gives INT_MIN on x86-64 but saturates on
# arm64, so a stroke drawn here and on a device would differ).
want asan-ubsan && stage asan-ubsan "$root/build/asan" -DKELVO_SANITIZE=address,undefined,float-cast-overflow

# ThreadSanitizer: the first report ends the test with status 66, which fails
# it (tests/tsan checks exactly that); the suppressions file is empty and says
# why it must stay so. Tests that cannot run under TSan are listed as disabled
# by ctest, each with its reason in its CMakeLists.txt.
#
# Mesa's llvmpipe hands each draw to worker threads of its own, which
# synchronise in ways TSan does not see (it reports races between them inside
# swrast_dri.so, with none of our frames on either side). LP_NUM_THREADS=0
# makes llvmpipe rasterise on the calling thread, our render thread, so every
# GL call TSan checks is ordered by our own locks and queues; nothing is
# suppressed.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan/suppressions.txt"
if want tsan; then
  (export LP_NUM_THREADS=0; stage tsan "$root/build/tsan" -DKELVO_SANITIZE=thread)
fi

if want fuzz; then
  # libFuzzer targets under ASan + UBSan, each for a bounded time.
  echo "=== stage: fuzz ==="
  begin=$SECONDS
  bash scripts/fuzz.sh
  echo "=== stage fuzz passed in $((SECONDS - begin)) s ==="
fi

# The plain build again for arm64, cross-built with Debian's aarch64
# toolchain; CTest runs every native test under qemu-user (the toolchain file
# names the emulator). The JVM suite is not built: no arm64 VM.
want arm64 && stage arm64 "$root/build/arm64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/aarch64-linux-gnu.cmake"

echo "=== all stages passed ($*) in $((SECONDS - started)) s ==="

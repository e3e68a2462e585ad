#!/usr/bin/env bash
# Builds from scratch and runs every test: the plain build, the same against
# sibling libraries installed apart, the whole suite again under
# AddressSanitizer + UndefinedBehaviorSanitizer, then under
# ThreadSanitizer, then the fuzz targets (scripts/fuzz.sh). Any failure or
# sanitizer report fails the run.
#
#   scripts/test.sh          everything (what CI runs)
#   scripts/test.sh --quick  the plain build only, kept between runs
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
quick=0
[ "${1:-}" = "--quick" ] && quick=1

bash scripts/setup-deps.sh

jobs=$(nproc)

stage() {  # stage <name> <build dir> <cmake args...>
  local name=$1 dir=$2
  shift 2
  echo "=== stage: $name ==="
  [ $quick -eq 1 ] || rm -rf "$dir"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 300)
}

stage plain "$root/build/plain"
if [ $quick -eq 0 ]; then
  # The library and plug-ins alone, built against sibling libraries given
  # from outside (here the stand-ins of the plain stage, installed on their
  # own), and the whole suite run against those files.
  rm -rf "$root/build/siblings-prefix"
  cmake --install "$root/build/plain" --prefix "$root/build/siblings-prefix" --component KelvoSiblings >/dev/null
  stage external-siblings "$root/build/external" \
    -DKELVO_SIBLINGS=external -DKELVO_SIBLINGS_PREFIX="$root/build/siblings-prefix"
  # halt_on_error: the first report ends the test with a failure; leaks count.
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:strict_string_checks=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  stage asan-ubsan "$root/build/asan" -DKELVO_SANITIZE=address,undefined
  # ThreadSanitizer: the first report ends the test with status 66, which
  # fails it (tests/tsan checks exactly that); the suppressions file is empty
  # and says why it must stay so. Tests that cannot run under TSan are listed
  # as disabled by ctest, each with its reason in its CMakeLists.txt.
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan/suppressions.txt"
  stage tsan "$root/build/tsan" -DKELVO_SANITIZE=thread
  # libFuzzer targets under ASan + UBSan, each for a bounded time.
  echo "=== stage: fuzz ==="
  bash scripts/fuzz.sh
fi
echo "=== all stages passed ==="

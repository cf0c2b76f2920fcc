#!/usr/bin/env bash
# Builds and runs the whole test suite three times: a normal build, an
# AddressSanitizer + UndefinedBehaviorSanitizer build, and a ThreadSanitizer
# build of the threaded tests. Any failure or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
run_ctest() {
  ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 300 "${@:2}"
}

echo "== normal build"
build build/test-normal
run_ctest build/test-normal

echo "== address + undefined behaviour sanitizers"
build build/test-asan -DDMOD_SANITIZER=asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  run_ctest build/test-asan

echo "== thread sanitizer (threaded tests)"
build build/test-tsan -DDMOD_SANITIZER=tsan
# ThreadSanitizer of this toolchain cannot map its shadow memory with the
# kernel's full address randomisation; run it without.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  setarch "$(uname -m)" -R bash -c "$(declare -f run_ctest); run_ctest build/test-tsan -L threads"

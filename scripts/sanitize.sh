#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers:
#   build-asan: AddressSanitizer + UndefinedBehaviorSanitizer, every test;
#   build-tsan: ThreadSanitizer, every test of the web service (the HTTP server, the page cache,
#               concurrent clients; TSAN_TESTS, a CTest regular expression, narrows them);
#   build-locks: the libraries built with clang's thread-safety analysis as errors (every member
#               a lock guards is used only with that lock held), no tests run.
# Usage: scripts/sanitize.sh [asan|tsan|locks|all]   (default all)
# Environment: ASAN_DIR, TSAN_DIR, LOCKS_DIR (build folders), TSAN_TESTS, JOBS.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
ASAN_DIR=${ASAN_DIR:-build-asan}
TSAN_DIR=${TSAN_DIR:-build-tsan}
LOCKS_DIR=${LOCKS_DIR:-build-locks}
TSAN_TESTS=${TSAN_TESTS:-.}
JOBS=${JOBS:-$(nproc)}
what=${1:-all}

scripts/install-deps.sh

configure() {  # dir sanitizers
  # -O1 with line tables only: readable reports at under half the compile time of -O2 -g, and
  # assertions stay on.
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGALVORA_SANITIZE="$2" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
}

run_asan() {
  configure "$ASAN_DIR" "address,undefined"
  cmake --build "$ASAN_DIR" -j "$JOBS"
  (
    cd "$ASAN_DIR"
    export ASAN_OPTIONS="abort_on_error=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    ctest --output-on-failure -j "$JOBS" --timeout 900
  )
}

run_tsan() {
  configure "$TSAN_DIR" "thread"
  # Only the binaries of the web service: they hold the concurrent-request tests.
  cmake --build "$TSAN_DIR" -j "$JOBS" --target web_tests html_tests
  (
    cd "$TSAN_DIR"
    # System libraries are built without TSan: see tests/tsan.supp.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/tsan.supp"
    ctest --output-on-failure -j "$JOBS" --timeout 900 -R "$TSAN_TESTS" -E '_NOT_BUILT$|^browser_'
  )
}

run_locks() {
  # Unoptimised and without tests: only the analysis matters here.
  cmake -S . -B "$LOCKS_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGALVORA_BUILD_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
    -DCMAKE_CXX_FLAGS="-Wthread-safety -Werror=thread-safety" >/dev/null
  cmake --build "$LOCKS_DIR" -j "$JOBS" --target galvora_web galvora_demo
}

case "$what" in
  asan) run_asan ;;
  tsan) run_tsan ;;
  locks) run_locks ;;
  all) run_locks; run_asan; run_tsan ;;
  *) echo "usage: $0 [asan|tsan|locks|all]" >&2; exit 2 ;;
esac

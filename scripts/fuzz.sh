#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) into
# build-fuzz and runs each for a bounded time, starting from fuzz/corpus/<target>/.
# An input that makes a target fail is copied into fuzz/corpus/<target>/ (the normal test run
# replays that folder) and the script exits non-zero.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (default 60 seconds, every target)
# Environment: FUZZ_DIR (build folder), JOBS.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_PER_TARGET=${1:-60}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(entry_fields template entry_builder query_params)
FUZZ_DIR=${FUZZ_DIR:-build-fuzz}
JOBS=${JOBS:-$(nproc)}

scripts/install-deps.sh
cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DGALVORA_FUZZ=ON -DGALVORA_SANITIZE=address,undefined -DGALVORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$FUZZ_DIR" -j "$JOBS" --target "${TARGETS[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
failed=()
for target in "${TARGETS[@]}"; do
  work="$FUZZ_DIR/fuzz-work/$target"
  crashes="$FUZZ_DIR/fuzz-crashes/$target"
  mkdir -p "$work" "$crashes" "fuzz/corpus/$target"
  echo "== fuzz_$target for ${SECONDS_PER_TARGET}s"
  if ! "$FUZZ_DIR/fuzz/fuzz_$target" -max_total_time="$SECONDS_PER_TARGET" -print_final_stats=1 \
      -artifact_prefix="$crashes/" "$work" "fuzz/corpus/$target" 2>"$FUZZ_DIR/fuzz-$target.log"; then
    tail -n 40 "$FUZZ_DIR/fuzz-$target.log" >&2
    failed+=("$target")
  fi
  for input in "$crashes"/crash-* "$crashes"/leak-* "$crashes"/timeout-* "$crashes"/oom-*; do
    [ -f "$input" ] || continue
    cp "$input" "fuzz/corpus/$target/$(basename "$input")"
    echo "kept $(basename "$input") in fuzz/corpus/$target/ as a regression case" >&2
    rm -f "$input"
  done
  grep -E "^stat::(number_of_executed_units|new_units_added)" "$FUZZ_DIR/fuzz-$target.log" || true
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found failures in: ${failed[*]} (logs in $ROOT/$FUZZ_DIR/fuzz-*.log)" >&2
  exit 1
fi
echo "fuzzing: no failures"

#!/usr/bin/env bash
# Sets up, builds and runs every test. Usage: scripts/test.sh [--sanitize | --tsan]
# --sanitize builds into build-sanitize with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the tests there; --tsan builds into
# build-tsan with ThreadSanitizer and runs the tests there.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ "${1:-}" == "--sanitize" ]]; then
  build="$root/build-sanitize"
  "$root/scripts/setup.sh" "$build" -DKLASTOR_SANITIZE=ON -DKLASTOR_BUILD_BENCH=OFF -DKLASTOR_WERROR=ON
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
elif [[ "${1:-}" == "--tsan" ]]; then
  build="$root/build-tsan"
  "$root/scripts/setup.sh" "$build" -DKLASTOR_TSAN=ON -DKLASTOR_BUILD_BENCH=OFF -DKLASTOR_WERROR=ON
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
else
  build="$root/build"
  "$root/scripts/setup.sh" "$build" -DKLASTOR_WERROR=ON
fi
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)"

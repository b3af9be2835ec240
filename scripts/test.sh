#!/usr/bin/env bash
# Sets up, builds and runs every test. Usage: scripts/test.sh [--sanitize | --tsan]
# --sanitize builds into build-sanitize with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the tests there; --tsan builds the tests of
# threaded code into build-tsan with ThreadSanitizer and runs them there.
set -euo pipefail
skip=()

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ "${1:-}" == "--sanitize" ]]; then
  build="$root/build-sanitize"
  "$root/scripts/setup.sh" "$build" -DKLASTOR_SANITIZE=ON -DKLASTOR_BUILD_BENCH=OFF -DKLASTOR_WERROR=ON
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
elif [[ "${1:-}" == "--tsan" ]]; then
  # Only the tests of code that runs on several threads: the worker pool, the
  # fracture driver, the node and the tool (whose writers use the workers too).
  build="$root/build-tsan"
  KLASTOR_BUILD_TARGETS="core_tests fracture_cell_tests fracture_end_to_end_tests fracture_seed_layout_tests host_tests host_scale_tests app_units_test app_end_to_end_test
    app_session_test klastor Klastor" \
    "$root/scripts/setup.sh" "$build" -DKLASTOR_TSAN=ON -DKLASTOR_BUILD_BENCH=OFF -DKLASTOR_WERROR=ON
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  skip=(--exclude-regex _NOT_BUILT)  # the placeholders of the test binaries not built here
else
  build="$root/build"
  "$root/scripts/setup.sh" "$build" -DKLASTOR_WERROR=ON
fi
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)" "${skip[@]}"

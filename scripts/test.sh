#!/usr/bin/env bash
# Builds Tardix with its tests and runs them. Installs missing packages
# first. Widget tests run on Qt's offscreen platform; the tests of the real
# program in a real window start their own Xvfb; the package test builds,
# installs, starts and removes the Debian package (as root; it skips
# otherwise).
#
# Usage: test.sh [--thorough]
#   (default)    one plain build, the whole suite.
#   --thorough   first the whole suite under AddressSanitizer and
#                UndefinedBehaviorSanitizer, the threading and launch tests
#                under ThreadSanitizer and each fuzz target for a while
#                (TARDIX_FUZZ_SECONDS, default 60; 0 skips); then the plain
#                build's whole suite, whose CTest summary and list of
#                skipped tests end the output.
#
# Each run ends by listing the tests it skipped, with their reasons. With
# CI=true (as CI services set it) a skip fails the run unless
# tests/ci-allowed-skips.txt lists the test with that reason.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

thorough=no
case "${1:-}" in
  "") ;;
  --thorough) thorough=yes ;;
  *) echo "usage: $0 [--thorough]" >&2; exit 2 ;;
esac

"$top/scripts/install-deps.sh" test

jobs=$(nproc)
stage() { printf '\n=== %s ===\n' "$*"; }

# run_suite BUILD-FOLDER [CTEST-ARGUMENTS...]: the tests of that build, then
# the skipped ones with their reasons; fails when a test failed or, in CI,
# when a skip is not allowed. Skips report their reason in their output, so
# it is kept whole in the JUnit file the report reads.
run_suite() {
  local folder=$1 status=0
  shift
  rm -f "$folder/ctest-junit.xml"
  ctest --test-dir "$folder" --output-on-failure -j "$jobs" --test-output-size-passed 1048576 \
    --output-junit "$folder/ctest-junit.xml" "$@" || status=$?
  echo
  "$top/scripts/skip-report.sh" "$folder/ctest-junit.xml" "$top/tests/ci-allowed-skips.txt" || status=1
  return "$status"
}

# The whole suite means every subsystem's tests, whatever an earlier
# configure of the same folder selected.
# The test builds carry line tables only (-g1): enough for the file and line
# of every frame a sanitizer or a debugger prints, at a fraction of full debug
# information's compile and link time. The program and its libraries keep the
# optimisation of the program as shipped (-O2), or in the sanitized builds
# -O1, the level the sanitizers are made for. The test programs' own sources
# (GoogleTest's expanded macros and templates, most of the compile time) are
# built at -O0 in both: the sanitizers check them as fully there, and
# instrumented code compiles in about 60 % of the time it takes at -O1.
configure_and_build() {  # build-folder sanitizers [targets...]
  local folder=$1 sanitizers=$2 optimisation=-O2
  shift 2
  [[ -z $sanitizers ]] || optimisation=-O1
  cmake -S "$top" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARDIX_SANITIZE="$sanitizers" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimisation -g1 -DNDEBUG" \
    -DTARDIX_TEST_CODE_OPTIONS=-O0 -DTARDIX_BUILD_BENCH=OFF -UTARDIX_TEST_SUBSYSTEMS >/dev/null
  cmake --build "$folder" -j "$jobs" ${1:+--target "$@"}
}

if [[ $thorough == yes ]]; then
  stage "AddressSanitizer + UndefinedBehaviorSanitizer: whole suite"
  configure_and_build "$top/build-asan" "address,undefined"
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
  LSAN_OPTIONS="suppressions=$top/tests/sanitizers/leak-suppressions.txt:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_suite "$top/build-asan"

  stage "ThreadSanitizer: threading and launch tests"
  # Only the programs of the tests labelled threads or launch and not timing.
  configure_and_build "$top/build-tsan" "thread" platform_tests launch_process_test launch_waiter_test launch_probe \
    program_start_test command_probe program_starter_test launch_starter_test starter_probe
  # ThreadSanitizer holds back asynchronous signals until the thread makes a
  # call it watches, so tests that time a stop run only in the other builds.
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    run_suite "$top/build-tsan" -L "threads|launch" -LE "timing|xvfb"

  if [[ "${TARDIX_FUZZ_SECONDS:-60}" != 0 && -x "$top/scripts/fuzz.sh" ]]; then
    stage "Fuzz targets"
    "$top/scripts/fuzz.sh" "${TARDIX_FUZZ_SECONDS:-60}"
  fi
fi

stage "Whole suite"
configure_and_build "$top/build-test" ""
run_suite "$top/build-test"

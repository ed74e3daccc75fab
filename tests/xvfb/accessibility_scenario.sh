#!/usr/bin/env bash
# Widget tests that need Qt's accessibility bridge, which the offscreen
# platform lacks: run on the xcb platform under Xvfb, with a session bus and
# an accessibility bus of their own, so that QAccessible is active as when a
# screen reader listens. A test that skips
# here fails: this is where its checks must run.
# Usage: accessibility_scenario.sh TEST_PROGRAM GTEST_FILTER OUT
PROGRAM=$1 FILTER=$2 OUT=$3
WM_CLOSE=/bin/true TARDIX=$PROGRAM
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
for tool in dbus-run-session dbus-send /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh test)"
done
mkdir -p "$OUT"

start_xvfb
log="$OUT/test.log"
status=0
# The session bus starts the accessibility bus (org.a11y.Bus, from
# at-spi2-core) when asked for its address, as a desktop session does at
# login; QT_LINUX_ACCESSIBILITY_ALWAYS_ON then switches the bridge on, as a
# screen reader would. Both buses end with dbus-run-session.
# shellcheck disable=SC2016  # expanded by the inner shell
dbus-run-session -- env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 sh -c '
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
    { echo "the accessibility bus (at-spi2-core) did not start"; exit 1; }
  exec "$0" "$@"' "$PROGRAM" --gtest_filter="$FILTER" >"$log" 2>&1 || status=$?
cat "$log"
[[ $status == 0 ]] || fail "the tests failed under xcb with the accessibility bridge (exit $status)"
grep -q '^\[  SKIPPED \]' "$log" && fail "a test skipped under xcb with the accessibility bridge on"
grep -q '^\[  PASSED  \] [1-9]' "$log" || fail "no test ran for the filter $FILTER"
echo "accessibility scenario passed"

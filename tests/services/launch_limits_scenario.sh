#!/usr/bin/env bash
# A program launched from the list sees the limits the user started the
# window with, not the ones the window set for its own realtime threads:
# the window is started with RLIMIT_RTTIME 700/900 ms at nice 3 by an
# unprivileged user, with RealtimeKit on the system bus (brought up by the
# test when none runs), once by a user the service grants realtime and once
# by one it refuses. The window's own limit is lowered for the service; the
# launched program reports 700/900 ms, normal scheduling, nice 3 (nice 19
# where nothing was granted) and no capability.
# Usage: launch_limits_scenario.sh TARDIX WM_CLOSE PROBE OUT   (needs root)
TARDIX=$1 WM_CLOSE=$2 PROBE=$3 OUT=$4
source "$(dirname "${BASH_SOURCE[0]}")/test_user.sh"
need_root_and "bring up system services and create a test user" setpriv useradd userdel prlimit
# Qt makes a runtime folder for a user without XDG_RUNTIME_DIR; nobody's is
# removed afterwards unless it was there before.
[[ -e /tmp/runtime-nobody ]] && nobody_runtime_existed=yes || nobody_runtime_existed=no
finish() {
  finish_test_user
  [[ "$nobody_runtime_existed" == yes ]] || rm -rf /tmp/runtime-nobody
}
trap finish EXIT
create_test_user tardix-lim

cp "$TARDIX" "$workdir/tardix"
mkdir -p "$workdir/apps"
probe=$workdir/apps/probe
cp "$PROBE" "$probe"
chmod 755 "$workdir/tardix" "$probe"
# The probe writes its report beside itself; the list file is the users' to read.
chmod 777 "$workdir" "$workdir/apps"
printf 'Probe\r\n%s\r\n30\r\n' "$probe" >"$workdir/tardix.ini"
chmod 644 "$workdir/tardix.ini"
TARDIX=$workdir/tardix
setpriv --reuid="$uid" --regid="$gid" --clear-groups test -x "$TARDIX" ||
  { echo "the program is not reachable for an unprivileged user here"; exit 77; }
services_up "$TEST_USER" || { status=$?; echo "$SERVICES_SKIP_REASON"; exit "$status"; }
start_xvfb

# launch_once NAME UID GID NOTICE: starts the window as that user with the
# user's limits, checks the notice, launches the probe and checks its report.
launch_once() {
  local name=$1 user=$2 group=$3 notice=$4
  rm -f "$probe.report"
  touch "$probe.hold"
  start_tardix "$workdir" prlimit --rttime=700000:900000 nice -n 3 \
    setpriv --reuid="$user" --regid="$group" --clear-groups --inh-caps=-all
  local window
  window=$(find_window "Tardix!!!")
  sleep 0.3
  grep -q "$notice" "$TARDIX_LOG" || fail "$name: the notice does not say \"$notice\""
  local own
  own=$(awk '/^Max realtime timeout/ {print $4, $5}' /proc/"$TARDIX_PID"/limits)
  [[ "$own" != "700000 900000" ]] || fail "$name: the window kept the user's limit; the test shows nothing"
  # Open the Launchbox, select the entry in the list and enter it again: the
  # launch.
  open_launchbox "$window"
  click "$window" 200 275
  press "$window" space Tab shift+Tab
  wait_caption "$window" "Tardix!!! - Running"
  for _ in $(seq 100); do [[ -e "$probe.report" ]] && break; sleep 0.1; done
  [[ -e "$probe.report" ]] || fail "$name: the probe did not start"
  cp "$probe.report" "$OUT/$name-report.txt"
  rm -f "$probe.hold"
  wait_caption "$window" "Tardix!!!"
  close_window "$window"
  wait_exit
  cp "$TARDIX_LOG" "$OUT/$name.log"
  [[ "$EXIT_CODE" == 0 ]] || fail "$name: exit code $EXIT_CODE"

  local report=$OUT/$name-report.txt expected_nice=3
  grep -q "(nice 19)" "$OUT/$name.log" && expected_nice=19
  [[ $(sed -n 's/^rttime=//p' "$report") == "700000 900000" ]] ||
    fail "$name: the launched program has RLIMIT_RTTIME $(sed -n 's/^rttime=//p' "$report"), the window $own"
  [[ $(sed -n 's/^nice=//p' "$report") == "$expected_nice" ]] ||
    fail "$name: the launched program runs at nice $(sed -n 's/^nice=//p' "$report"), expected $expected_nice"
  [[ $(sed -n 's/^policy=//p' "$report") == 0 ]] || fail "$name: the launched program does not run normal scheduling"
  local set
  for set in CapEff CapPrm CapAmb; do
    [[ $(sed -n "s/^$set=//p" "$report") =~ ^0+$ ]] || fail "$name: the launched program's $set is not 0"
  done
  echo "$name: window RLIMIT_RTTIME $own, launched program $(sed -n 's/^rttime=//p' "$report") at nice $expected_nice"
}

launch_once granted "$uid" "$gid" "realtime scheduling granted by RealtimeKit"
# nobody has no polkit rule: the service refuses.
launch_once refused 65534 65534 "realtime scheduling refused"
echo "launch limits scenario passed"

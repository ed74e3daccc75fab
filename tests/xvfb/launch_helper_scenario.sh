#!/usr/bin/env bash
# The real program's launches when the ground moves under it, under Xvfb:
# - its current folder removed after start-up: an entry naming its program
#   by absolute path still starts, in the program's own folder;
# - its helper process (tardix-starter) killed with SIGKILL: reaped at once,
#   never left a zombie until the next launch, and the next launch still
#   starts the program, from the window, with one line on standard error
#   saying why.
# Usage: launch_helper_scenario.sh TARDIX WM_CLOSE PROBE OUT
TARDIX=$1 WM_CLOSE=$2 PROBE=$3 OUT=$4
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
mkdir -p "$OUT"
workdir=$(mktemp -d)
trap 'cleanup; rm -rf "$workdir"' EXIT

mkdir -p "$workdir/apps" "$workdir/current"
probe="$workdir/apps/launch probe"
cp "$PROBE" "$probe"
# The list is the current folder's; it names the probe by absolute path.
printf 'Probe\r\n%s\r\n10\r\n' "$probe" >"$workdir/current/tardix.ini"
export LAUNCH_PROBE_RECORD="$workdir/record"
export LAUNCH_PROBE_UNTIL="$workdir/release"
export XDG_CONFIG_HOME="$workdir/config"

# launch_and_end: launches the selected entry (Tab away from the list and
# Shift+Tab back into it), checks that the probe started in its own folder,
# then lets it end.
launch_and_end() {
  rm -f "$workdir/record" "$workdir/release"
  press "$window" Tab shift+Tab
  for _ in $(seq 100); do [[ -e "$workdir/record" ]] && break; sleep 0.1; done
  [[ -e "$workdir/record" ]] || fail "$1: the probe did not start"
  grep -qxF "cwd=$workdir/apps" "$workdir/record" || fail "$1: probe directory: $(grep '^cwd=' "$workdir/record")"
  touch "$workdir/release"
  wait_caption "$window" "Tardix!!!"
}

start_xvfb
start_tardix "$workdir/current"
window=$(find_window "Tardix!!!")
sleep 0.5
# Open the Launchbox, give the list the focus with a click and select the
# entry.
open_launchbox "$window"
click "$window" 200 275
press "$window" space

## The current folder removed.
rm -rf "$workdir/current"
[[ "$(readlink "/proc/$TARDIX_PID/cwd")" == *"(deleted)" ]] || fail "the program's current folder is not gone"
launch_and_end "current folder removed"

## The helper killed.
helper=$(ps --ppid "$TARDIX_PID" -o pid=,comm= | awk '$2 == "tardix-starter" {print $1}')
[[ -n "$helper" ]] || fail "no tardix-starter child of the program"
kill -KILL "$helper"
state="running"
for _ in $(seq 100); do
  if ! read -r stat <"/proc/$helper/stat" 2>/dev/null; then state="reaped"; break; fi
  state=$(sed 's/.*) \(.\).*/\1/' <<<"$stat")
  sleep 0.01
done
[[ "$state" == reaped ]] || fail "the killed helper was not reaped within 1 s (state $state)"
[[ "$(caption_of "$window")" == "Tardix!!!" ]] || fail "the window changed when the helper ended"
launch_and_end "helper killed"
[[ $(grep -c "the helper process that starts the launch list's programs has ended" "$TARDIX_LOG") == 1 ]] ||
  fail "expected one line saying the helper has ended"
launch_and_end "helper killed, again"
[[ $(grep -c "the helper process that starts the launch list's programs has ended" "$TARDIX_LOG") == 1 ]] ||
  fail "the line about the helper came more than once"

close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"
echo "launch helper scenario passed"

#!/usr/bin/env bash
# The real program launching a program from its launch list under Xvfb: a
# "tardix.ini" naming the probe (in a folder with a blank in its name), the
# Launchbox opened and the entry launched from the keyboard, the load
# threads busy while the probe lives and idle after it, the caption back to
# "Tardix!!!", the probe started in its own folder with its path as its one
# argument, and exit code 0 on close. Screenshots go to OUT for a reviewer.
# Usage: launch_scenario.sh TARDIX WM_CLOSE PROBE OUT
TARDIX=$1 WM_CLOSE=$2 PROBE=$3 OUT=$4
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
mkdir -p "$OUT"
workdir=$(mktemp -d)
trap 'cleanup; rm -rf "$workdir"' EXIT

mkdir -p "$workdir/apps dir"
probe="$workdir/apps dir/launch probe"
cp "$PROBE" "$probe"
# One entry (name, path, factor), with the CR LF line ends the program
# writes. The factor is low: the load may run at realtime priority.
printf 'Probe\r\n%s\r\n30\r\n' "$probe" >"$workdir/tardix.ini"
cp "$workdir/tardix.ini" "$OUT/tardix.ini.expected"
# The probe holds until the release file exists (launch_probe.cpp).
export LAUNCH_PROBE_RECORD="$workdir/record"
export LAUNCH_PROBE_UNTIL="$workdir/release"

start_xvfb
start_tardix "$workdir"
window=$(find_window "Tardix!!!")
sleep 0.5

open_launchbox "$window"
# A click into the empty part of the list gives it the focus; with no entry
# selected, that entering launches nothing.
click "$window" 200 275
[[ "$(caption_of "$window")" == "Tardix!!!" ]] || fail "entering the list without a selection launched"
# Space selects the entry; Tab leaves for the track bar and nothing starts.
press "$window" space Tab
[[ "$(caption_of "$window")" == "Tardix!!!" ]] || fail "selecting or leaving the list launched"
[[ ! -e "$workdir/record" ]] || fail "the probe started before the launch"
idle=$(load_ticks)

# Shift+Tab enters the list again with the entry selected: the launch.
press "$window" shift+Tab
wait_caption "$window" "Tardix!!! - Running"
for _ in $(seq 100); do [[ -e "$workdir/record" ]] && break; sleep 0.1; done
[[ -e "$workdir/record" ]] || fail "the probe did not start"
sleep 1
busy=$(load_ticks)
(( busy > idle )) || fail "load threads used no processor time while the probe ran ($idle -> $busy ticks)"
screenshot launched
[[ "$(caption_of "$window")" == "Tardix!!! - Running" ]] || fail "the launch ended while the probe still ran"

grep -qxF "arg=$probe" "$workdir/record" || fail "probe arguments: $(grep '^arg=' "$workdir/record")"
[[ $(grep -c '^arg=' "$workdir/record") -eq 1 ]] || fail "the probe got more than one argument"
grep -qxF "cwd=$(cd "$workdir/apps dir" && pwd -P)" "$workdir/record" || fail "probe directory: $(grep '^cwd=' "$workdir/record")"
grep -qx "policy=0" "$workdir/record" || fail "the probe did not get normal scheduling: $(grep '^policy=' "$workdir/record")"

touch "$workdir/release"
wait_caption "$window" "Tardix!!!"
sleep 0.2
stopped=$(load_ticks)
sleep 0.5
(( $(load_ticks) == stopped )) || fail "load threads still used processor time after the probe ended"
screenshot after-launch

close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"
cmp -s "$workdir/tardix.ini" "$OUT/tardix.ini.expected" || fail "the launch changed tardix.ini"
echo "launch scenario passed; screenshots in $OUT"

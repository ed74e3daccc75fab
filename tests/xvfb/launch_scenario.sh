#!/usr/bin/env bash
# The real program launching a program from its launch list under Xvfb: a
# "tardix.ini" naming the probe (in a folder with a blank in its name), the
# Launchbox opened and the entry launched from the keyboard, the load
# threads busy while the probe lives and idle after it, the caption back to
# "Tardix!!!", and the probe started in its own folder with its path as its
# one argument. Screenshots go to OUT for a reviewer.
# Usage: launch_scenario.sh TARDIX WM_CLOSE PROBE OUT
TARDIX=$1 WM_CLOSE=$2 PROBE=$3 OUT=$4
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
mkdir -p "$OUT"
workdir=$(mktemp -d)
trap 'cleanup; rm -rf "$workdir"' EXIT

mkdir -p "$workdir/apps dir"
probe="$workdir/apps dir/launch probe"
cp "$PROBE" "$probe"
# One entry: name, path, factor; CR LF line ends as the program writes them.
printf 'Probe\r\n%s\r\n30\r\n' "$probe" >"$workdir/tardix.ini"
cp "$workdir/tardix.ini" "$workdir/tardix.ini.before"
export LAUNCH_PROBE_RECORD="$workdir/record"
export LAUNCH_PROBE_UNTIL="$workdir/release"

start_xvfb
start_tardix "$workdir"
window=$(find_window "Tardix!!!")
sleep 0.5

# Button1 has the focus; Down is seven Tabs on (Up is hidden). Space opens
# the Launchbox.
press "$window" Tab Tab Tab Tab Tab Tab Tab space
sleep 0.3
# Back to Button1 from wherever the focus went, then five Tabs to the list:
# Up (now shown), Add, Remove, Properties, Launch, ListBox1. No entry is
# selected yet, so entering the list launches nothing; Home selects the
# entry; Tab leaves for the track bar and Shift+Tab enters the list again,
# which launches the entry.
press "$window" Escape
xdotool key --window "$window" ctrl+Home >/dev/null 2>&1 || true
screenshot launch-box
idle=$(load_ticks)
launch_keys() {
  local key
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.15
    [[ "$(caption_of "$window")" == "Tardix!!!" ]] || fail "launched before the entry was selected (after $key)"
  done
}

#!/usr/bin/env bash
# The real program in a real window: Options > Calibrated Speed with the
# mouse calibrates this machine behind a progress dialog (a real load, a
# few seconds), remembers the choice in settings.ini and caches the curves
# in its own configuration and cache folders; a second start takes the
# cache. Screenshots go to OUT for a reviewer.
# Usage: calibrated_speed_scenario.sh TARDIX WM_CLOSE OUT
TARDIX=$1 WM_CLOSE=$2 OUT=$3
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
# Its speed texts come from the measured clock: measure it.
unset TARDIX_TEST_CLOCK_HZ
mkdir -p "$OUT"
workdir=$(mktemp -d)
export XDG_CONFIG_HOME="$workdir/config" XDG_CACHE_HOME="$workdir/cache"
mkdir -p "$workdir/run"
settings="$XDG_CONFIG_HOME/tardix/settings.ini"

# The menu bar's places at 96 dpi: Options first, Help after it.
OPTIONS_X=25 HELP_X=75 MENU_Y=10

start_xvfb
start_tardix "$workdir/run"
window=$(find_window "Tardix!!!")
sleep 0.5
screenshot off

click "$window" "$OPTIONS_X" "$MENU_Y"
screenshot options-menu
# The menu's only item, just below the bar.
started=$(date +%s%N)
click "$window" "$OPTIONS_X" 35
progress=$(find_window "Calibrated Speed")
sleep 0.5
screenshot calibrating
# A calibration takes at most about 5 s.
within 15 no_window "Calibrated Speed" || fail "still calibrating after 15 s"
echo "calibration in the window: $(( ($(date +%s%N) - started) / 1000000 )) ms from the click to the dialog's end"
[[ "$(caption_of "$window")" == "Tardix!!!" ]] || fail "the load runs after calibrating: $(caption_of "$window")"
grep -q '^CalibratedSpeed=true$' "$settings" || fail "the choice was not saved: $(cat "$settings" 2>&1)"
[[ -n "$(ls -A "$XDG_CACHE_HOME/tardix" 2>/dev/null)" ]] || fail "no curves were cached in $XDG_CACHE_HOME/tardix"
raise_factor "$window" 49
sleep 0.3
screenshot calibrated-at-98

click "$window" "$OPTIONS_X" "$MENU_Y"
screenshot options-menu-on
xdotool key Escape
sleep 0.2
# Help moved right of Options: Help > About still opens the About box.
click "$window" "$HELP_X" "$MENU_Y"
click "$window" "$((HELP_X + 15))" 35
about=$(find_window "About Tardix!!!")
press "$about" Return
sleep 0.3

close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"

# A second start: the remembered mode, from the cache, with no dialog.
start_tardix "$workdir/run"
window=$(find_window "Tardix!!!")
sleep 1
xdotool search --onlyvisible --name "^Calibrated Speed\$" >/dev/null 2>&1 && fail "the second start calibrated again"
raise_factor "$window" 49
sleep 0.3
screenshot second-start-at-98
close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"
rm -rf "$workdir"
echo "calibrated speed scenario passed; screenshots in $OUT"

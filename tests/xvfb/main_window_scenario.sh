#!/usr/bin/env bash
# The real program in a real window: start, load on and off from the
# keyboard, the Launchbox, the About box, close with exit code 0 and no file
# written. Screenshots go to OUT for a reviewer.
# Usage: main_window_scenario.sh TARDIX WM_CLOSE OUT
TARDIX=$1 WM_CLOSE=$2 OUT=$3
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
mkdir -p "$OUT"
workdir=$(mktemp -d)

start_xvfb
start_tardix "$workdir"
window=$(find_window "Tardix!!!")
sleep 0.5
screenshot launchbox-hidden

[[ $(load_thread_count) -eq $(nproc) ]] || fail "expected one load thread per processor, found $(load_thread_count)"
idle=$(load_ticks)

# At factor 0 the load threads hardly run; give them factor 20 first.
raise_factor "$window" 10
# Button1 is first in the tab order and has the focus: Space starts the load.
press "$window" space
wait_caption "$window" "Tardix!!! - Running"
within 5 ticks_above "$idle" || fail "load threads used no processor time while running ($idle -> $(load_ticks) ticks)"
screenshot running

press "$window" space
wait_caption "$window" "Tardix!!!"
sleep 0.2
stopped=$(load_ticks)
sleep 0.5
(( $(load_ticks) == stopped )) || fail "load threads still used processor time after Stop"

open_launchbox "$window"
sleep 0.3
screenshot launchbox-shown
height=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
(( height > 282 )) || fail "window height $height does not hold the shown Launchbox"

# Help > About with the mouse (Help is right of Options), then Enter
# presses the About box's OK.
click "$window" 75 10
click "$window" 90 35
about=$(find_window "About Tardix!!!")
sleep 0.3
screenshot about-box
press "$about" Return
within 5 no_window "About Tardix!!!" || fail "About box still open after Enter"

close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"
[[ -z "$(ls -A "$workdir")" ]] || fail "closing wrote files: $(ls -A "$workdir")"
rm -rf "$workdir"
echo "real window scenario passed; screenshots in $OUT"

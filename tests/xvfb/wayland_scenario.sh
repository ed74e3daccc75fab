#!/usr/bin/env bash
# The real program as a native Wayland client of weston's headless
# compositor (qt6-wayland): the window appears, Start and Stop switch the
# load (seen in /proc), the About box opens and closes, and closing the
# window ends the program with 0. A headless compositor has no input
# devices, so the controls are driven through the accessibility bus
# (AT-SPI, as a screen reader would), and the window is closed by the
# desktop's "Quit" on the session bus, which runs the same close as the
# close box. No desktop portal runs on the scenario's session bus, so one
# line on standard error says the global shortcuts could not be had.
# Skips only when the compositor cannot start.
# Usage: wayland_scenario.sh TARDIX WM_CLOSE OUT
TARDIX=$1 WM_CLOSE=$2 OUT=$3
HERE=$(dirname "${BASH_SOURCE[0]}")
source "$HERE/harness.sh"
source "$HERE/session.sh"
source "$HERE/wayland_session.sh"
mkdir -p "$OUT"
workdir=$(mktemp -d)

finish() {
  cleanup
  stop_wayland_session
  stop_session
  rm -rf "$workdir"
}
trap finish EXIT

check_wayland_tools
start_weston

## The session: a private session bus and the accessibility bus on it. No
## desktop portal runs there, so the global shortcuts cannot be had, and a
## line on standard error says so.
start_private_session_bus
start_accessibility_bus

## The program, natively on Wayland.
start_tardix "$workdir"
"${DRIVER[@]}" wait-window "Tardix!!!" 30 || fail "the window did not appear on the Wayland compositor"
grep -q "libqwayland" /proc/"$TARDIX_PID"/maps || fail "the program does not use Qt's Wayland platform"
grep -q "libqxcb" /proc/"$TARDIX_PID"/maps && fail "the program went through X11"
[[ $(load_thread_count) -eq $(nproc) ]] || fail "expected one load thread per processor, found $(load_thread_count)"

## Start and Stop.
idle=$(load_runtime)
"${DRIVER[@]}" press "Tardix!!!" "push button" "Start!!!" || fail "Start!!! could not be pressed"
"${DRIVER[@]}" wait-window "Tardix!!! - Running" 10 || fail "Start!!! did not start the load"
within 5 runtime_above "$idle" || fail "load threads used no processor time while running ($idle -> $(load_runtime) ns)"
"${DRIVER[@]}" press "Tardix!!! - Running" "push button" "Stop!!!" || fail "Stop!!! could not be pressed"
"${DRIVER[@]}" wait-window "Tardix!!!" 10 || fail "Stop!!! did not stop the load"
sleep 0.2
stopped=$(load_runtime)
sleep 0.5
(( $(load_runtime) == stopped )) || fail "load threads still used processor time after Stop"

## The About box.
"${DRIVER[@]}" press "Tardix!!!" "menu item" "About" || fail "Help > About could not be chosen"
"${DRIVER[@]}" wait-window "About Tardix!!!" 10 || fail "the About box did not open"
"${DRIVER[@]}" dump "About Tardix!!!" >"$OUT/about-box.txt"
"${DRIVER[@]}" press "About Tardix!!!" "push button" "OK" || fail "the About box's OK could not be pressed"
"${DRIVER[@]}" wait-gone "About Tardix!!!" 10 || fail "the About box did not close"

## Closing.
"${DRIVER[@]}" quit || fail "the program could not be asked to quit"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"
# Nothing from Qt or the compositor on standard error; the program's own
# notices (scheduling, as another user) may be there.
grep -v "^tardix: " "$TARDIX_LOG" >"$OUT/unexpected.log" || true
[[ ! -s "$OUT/unexpected.log" ]] || fail "unexpected output on standard error: $(cat "$OUT/unexpected.log")"
[[ -z "$(ls -A "$workdir")" ]] || fail "closing wrote files: $(ls -A "$workdir")"
grep -qx "tardix: some global shortcuts could not be had: no desktop portal runs on the session bus (org.freedesktop.DBus.Error.ServiceUnknown)" \
  "$TARDIX_LOG" || fail "no line said that no desktop portal runs for the global shortcuts"
echo "Wayland scenario passed"

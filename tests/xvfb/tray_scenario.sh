#!/usr/bin/env bash
# The tray icon of the real program under Xvfb. Without a tray there is no
# icon and nothing on standard error. With a real X11 tray host (trayer,
# which takes the tray selection) the icon is embedded in it, shows whether
# the load runs (its picture changes with Start and comes back with Stop),
# and its menu, opened with a right click through xdotool, starts and stops
# the load (read from /proc), changes the shortcuts' keys in a dialog and
# quits as closing the window does (exit 0).
# Usage: tray_scenario.sh TARDIX WM_CLOSE OUT
TARDIX=$1 WM_CLOSE=$2 OUT=$3
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
mkdir -p "$OUT"
command -v trayer >/dev/null || fail "trayer is missing (scripts/install-deps.sh test installs it)"
workdir=$(mktemp -d)
TRAYER_PID=""
finish() {
  cleanup
  # Each stop on its own: one already gone must not keep the next running.
  [[ -z "$TRAYER_PID" ]] || kill "$TRAYER_PID" 2>/dev/null || true
  [[ -z "$BUS_PID" ]] || kill "$BUS_PID" 2>/dev/null || true
  rm -rf "$workdir"
}
trap finish EXIT
export XDG_CONFIG_HOME="$workdir/config" XDG_RUNTIME_DIR="$workdir/runtime"
mkdir -p "$XDG_CONFIG_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# A session bus of the scenario's own, with no notification service and no
# StatusNotifier host on it: the tray, where there is one, is the X11 one.
BUS_PID=""
bus_info=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus_info")
BUS_PID=$(sed -n 2p <<<"$bus_info")

start_xvfb

# tray_icon: the id of the program's tray icon window (captioned with the
# application's name) when it is shown, or nothing.
tray_icon() {
  local id
  # xdotool's search by name passes over the embedded icon; xwininfo names it.
  for id in $(xdotool search --pid "$TARDIX_PID" 2>/dev/null || true); do
    xwininfo -id "$id" | grep -q '^xwininfo: Window id: [0-9a-fx]* "TARDIX!!!!!"$' || continue
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && { echo "$id"; return 0; }
  done
  return 0
}

# Without a tray.
start_tardix "$workdir"
window=$(find_window "Tardix!!!")
sleep 1
[[ -z "$(tray_icon)" ]] || fail "an icon was shown without a tray"
[[ ! -s "$TARDIX_LOG" ]] || fail "tardix wrote on standard error without a tray: $(cat "$TARDIX_LOG")"
close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"

# With trayer at the top right.
trayer --edge top --align right --widthtype pixel --width 200 --height 24 >"$OUT/trayer.log" 2>&1 &
TRAYER_PID=$!
for _ in $(seq 50); do xwininfo -root -tree | grep -q '"panel": ("panel" "trayer")' && break; sleep 0.1; done
start_tardix "$workdir"
window=$(find_window "Tardix!!!")
icon=""
for _ in $(seq 100); do icon=$(tray_icon); [[ -n "$icon" ]] && break; sleep 0.1; done
[[ -n "$icon" ]] || fail "no tray icon with trayer running"
# Embedded: the icon's window is the child of trayer's socket in its panel.
parent=$(xwininfo -id "$icon" -tree | awk '/Parent window id:/ {print $4}')
xwininfo -id "$parent" -tree | grep -q 'Parent window id: .* "panel"' || fail "the icon is not embedded in trayer's panel"
sleep 0.5

# picture: a checksum of the icon's picture on the screen.
picture() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" rgb:- | md5sum | cut -d ' ' -f 1
}
picture_is() { [[ "$(picture)" == "$1" ]]; }
picture_is_not() { [[ "$(picture)" != "$1" ]]; }
# menu KEYS...: opens the icon's menu with a right click and picks with keys.
menu() {
  xdotool mousemove --window "$icon" 11 11 click 3
  sleep 0.5
  local key
  for key in "$@"; do xdotool key "$key"; sleep 0.15; done
}
stopped_picture=$(picture)

# A factor above 0 (by the shortcut), so that a running load uses time.
for _ in 1 2 3 4 5; do xdotool key --clearmodifiers ctrl+alt+Prior; sleep 0.1; done

menu Down Return  # the first entry: Start
wait_caption "$window" "Tardix!!! - Running"
busy=$(load_ticks)
within 5 ticks_above "$busy" || fail "load threads used no processor time after Start in the tray menu"
within 5 picture_is_not "$stopped_picture" || fail "the icon did not change when the load started"
screenshot tray-running

menu Down Return  # Stop
wait_caption "$window" "Tardix!!!"
sleep 0.2
stopped=$(load_ticks)
sleep 0.5
(( $(load_ticks) == stopped )) || fail "load threads still used processor time after Stop in the tray menu"
within 5 picture_is "$stopped_picture" || fail "the icon did not come back when the load stopped"

# Change Shortcuts… (above the separator before Quit): while the dialog is
# open the keys reach its editors instead of the load, and once it has saved
# them the new combination works everywhere and the old one is let go.
menu Up Up Return
find_window "Tardix shortcuts" >/dev/null
sleep 0.3
xdotool key --clearmodifiers ctrl+alt+Insert  # recorded by the first editor, Start/Stop's
sleep 0.5
[[ "$(caption_of "$window")" == "Tardix!!!" ]] || fail "Start/Stop's keys started the load while the dialog was open"
xdotool key BackSpace
xdotool key --clearmodifiers ctrl+alt+s
sleep 0.3
screenshot tray-shortcuts-dialog
xdotool key Return
for _ in $(seq 50); do grep -q '^StartStop=Ctrl+Alt+S$' "$XDG_CONFIG_HOME/tardix/shortcuts.ini" 2>/dev/null && break; sleep 0.1; done
grep -q '^StartStop=Ctrl+Alt+S$' "$XDG_CONFIG_HOME/tardix/shortcuts.ini" ||
  fail "the dialog did not save Ctrl+Alt+S: $(cat "$XDG_CONFIG_HOME/tardix/shortcuts.ini" 2>&1)"
sleep 0.3
xdotool key --clearmodifiers ctrl+alt+s
wait_caption "$window" "Tardix!!! - Running"
xdotool key --clearmodifiers ctrl+alt+Insert
sleep 0.5
[[ "$(caption_of "$window")" == "Tardix!!! - Running" ]] || fail "the old Start/Stop keys still stopped the load"
xdotool key --clearmodifiers ctrl+alt+s
wait_caption "$window" "Tardix!!!"

# Quit while the load runs: shut down and exit 0, as closing the window.
menu Down Return
wait_caption "$window" "Tardix!!! - Running"
menu Up Return  # the last entry: Quit
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE after Quit"
echo "tray scenario passed; screenshots in $OUT"

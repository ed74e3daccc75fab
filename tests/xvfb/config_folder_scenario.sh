#!/usr/bin/env bash
# Where a menu start keeps the launch list: with the option the desktop
# entry passes, Add + OK writes tardix.ini into $XDG_CONFIG_HOME/tardix/
# (made at that save, private to the user) and nothing into the current
# folder; a list an earlier version left in the home folder is shown and
# saved where it is, and no config folder appears. A start without the
# option keeps the current folder's list.
# Usage: config_folder_scenario.sh TARDIX WM_CLOSE OUT
TARDIX=$1 WM_CLOSE=$2 OUT=$3
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
mkdir -p "$OUT"
scratch=$(mktemp -d)
trap 'cleanup; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/apps" "$scratch/home" "$scratch/cwd"
probe="$scratch/apps/probe"
cp /bin/true "$probe"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config"
# No session bus: each start here is on its own (the line about it is
# expected and not looked at).
export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-bus"

# start_menu_style: the program as the desktop entry starts it, in the
# current folder $scratch/cwd.
start_menu_style() {
  TARDIX_LOG="$OUT/tardix.log"
  (cd "$scratch/cwd" && exec "$TARDIX" --config-folder) >"$TARDIX_LOG" 2>&1 &
  TARDIX_PID=$!
}

# add_probe WINDOW: Add, the probe's path typed into the file dialog, then
# OK in the properties dialog (Enter), which saves the list.
add_probe() {
  local window=$1 chooser dialog
  # Add, with the mouse (the window's client area starts below the menu bar).
  click "$window" 480 190
  chooser=$(find_window "Open")
  sleep 0.3
  xdotool type --delay 20 "$probe"
  press "$chooser" Return
  dialog=$(find_window "Properties")
  sleep 0.3
  screenshot "$2-properties"
  press "$dialog" Return
  sleep 0.5
}

entries_of() { tr -d '\r' <"$1" | head -n 1; }

## A fresh user: the list goes to the config folder.
start_xvfb
start_menu_style
window=$(find_window "Tardix!!!")
sleep 0.5
open_launchbox "$window"
add_probe "$window" fresh
list="$XDG_CONFIG_HOME/tardix/tardix.ini"
[[ -f $list ]] || fail "no list in the config folder after Add + OK: $(find "$scratch" -name tardix.ini)"
[[ $(tr -d '\r' <"$list") == "$(printf 'probe\n%s\n0' "$probe")" ]] || fail "the list holds: $(cat -A "$list")"
# (Qt's file dialog keeps its own settings in $XDG_CONFIG_HOME, which Qt
# makes; the tardix folder is the program's.)
[[ $(stat -c %a "$XDG_CONFIG_HOME/tardix") == 700 ]] ||
  fail "the made folder is not private: $(stat -c '%n %a' "$XDG_CONFIG_HOME/tardix")"
[[ -z $(ls -A "$scratch/cwd") ]] || fail "the menu start wrote into the current folder: $(ls -A "$scratch/cwd")"
[[ -z $(ls -A "$HOME") ]] || fail "the menu start wrote into the home folder: $(ls -A "$HOME")"
close_window "$window"
wait_exit
[[ $EXIT_CODE == 0 ]] || fail "exit code $EXIT_CODE"

## The list is read back from there at the next menu start: a second Add
## saves both entries.
start_menu_style
window=$(find_window "Tardix!!!")
sleep 0.5
open_launchbox "$window"
screenshot config-list-shown
add_probe "$window" again
[[ $(tr -d '\r' <"$list") == "$(printf 'probe\nprobe\n%s\n%s\n0\n0' "$probe" "$probe")" ]] ||
  fail "the config folder's list was not read back: $(cat -A "$list")"
[[ -z $(ls -A "$scratch/cwd") ]] || fail "the menu start wrote into the current folder"
close_window "$window"
wait_exit

## A list an earlier version left in the home folder: shown, saved in place.
rm -rf "$XDG_CONFIG_HOME"
printf 'Old\r\n/bin/true\r\n40\r\n' >"$HOME/tardix.ini"
start_menu_style
window=$(find_window "Tardix!!!")
sleep 0.5
open_launchbox "$window"
screenshot home-list-shown
add_probe "$window" home
[[ $(tr -d '\r' <"$HOME/tardix.ini") == "$(printf 'Old\nprobe\n/bin/true\n%s\n40\n0' "$probe")" ]] ||
  fail "the home folder's list was not saved in place: $(cat -A "$HOME/tardix.ini")"
[[ ! -e $XDG_CONFIG_HOME/tardix ]] || fail "a config folder appeared beside the home folder's list"
[[ -z $(ls -A "$scratch/cwd") ]] || fail "the menu start wrote into the current folder"
close_window "$window"
wait_exit

## Without the option: the current folder, as always.
start_tardix "$scratch/cwd"
window=$(find_window "Tardix!!!")
sleep 0.5
open_launchbox "$window"
add_probe "$window" terminal
[[ $(tr -d '\r' <"$scratch/cwd/tardix.ini") == "$(printf 'probe\n%s\n0' "$probe")" ]] ||
  fail "a start without the option did not save in the current folder: $(ls -A "$scratch/cwd")"
[[ ! -e $XDG_CONFIG_HOME/tardix ]] || fail "a start without the option made the config folder"
close_window "$window"
wait_exit
[[ $EXIT_CODE == 0 ]] || fail "exit code $EXIT_CODE"
echo "config folder scenario passed; screenshots in $OUT"

#!/usr/bin/env bash
# The global shortcuts of the real program as a native Wayland client of
# weston's headless compositor, through the real desktop portal frontend
# (xdg-desktop-portal) on a private session bus, with a GlobalShortcuts
# backend of the scenario's own (portal_backend.py), found through a .portal
# file in a folder of the scenario's (XDG_DESKTOP_PORTAL_DIR, matched by
# UseIn against XDG_CURRENT_DESKTOP). The backend records what it is asked
# and sends the key presses and releases the scenario tells it to.
#  - BindShortcuts reaches the backend with the three shortcuts and the
#    default keys as preferred triggers, then with the keys of a settings
#    file that changes one and switches one off; the tray menu's lines show
#    the triggers as the backend describes them, and follow a trigger the
#    backend changes (ShortcutsChanged) (a StatusNotifier tray of the
#    scenario's own, read through dbusmenu);
#  - factor up and down move the factor by 2 a press, read from the
#    program's notifications (a notification service of the scenario's own);
#  - a factor key held for a second repeats, and stops on its release;
#  - Start/Stop starts and stops the load (seen in /proc);
#  - a backend that never answers BindShortcuts holds nothing up, and the
#    tray menu says the shortcuts are being set up;
#  - the backend refusing BindShortcuts, a portal without GlobalShortcuts,
#    and no portal at all: one line on standard error says so, the tray
#    menu says not available, the window works, and closing it ends the
#    program with 0.
# The program is driven and closed through the accessibility bus and the
# session bus, as in the Wayland scenario. Skips only when the compositor
# or the portal frontend cannot start.
# Usage: portal_scenario.sh TARDIX WM_CLOSE OUT
TARDIX=$1 WM_CLOSE=$2 OUT=$3
HERE=$(dirname "${BASH_SOURCE[0]}")
source "$HERE/harness.sh"
source "$HERE/session.sh"
source "$HERE/wayland_session.sh"
mkdir -p "$OUT"
workdir=$(mktemp -d)
FRONTEND=/usr/libexec/xdg-desktop-portal
BACKEND_NAME=org.freedesktop.impl.portal.desktop.tardixtest
BACKEND_PID="" FRONTEND_PID="" RECORDER_PID="" WATCHER_PID=""

stop_portal() {
  [[ -n "$FRONTEND_PID" ]] && kill "$FRONTEND_PID" 2>/dev/null || true
  [[ -n "$BACKEND_PID" ]] && kill "$BACKEND_PID" 2>/dev/null || true
  FRONTEND_PID="" BACKEND_PID=""
}

finish() {
  cleanup
  stop_portal
  [[ -n "$RECORDER_PID" ]] && kill "$RECORDER_PID" 2>/dev/null || true
  [[ -n "$WATCHER_PID" ]] && kill "$WATCHER_PID" 2>/dev/null || true
  stop_wayland_session
  stop_session
  rm -rf "$workdir"
}
trap finish EXIT

check_wayland_tools
/usr/bin/python3 -c 'from gi.repository import GLib' 2>/dev/null || fail "python3-gi is missing"
if [[ ! -x "$FRONTEND" ]]; then
  echo "SKIP: $FRONTEND is missing (package xdg-desktop-portal), so no desktop portal can run"
  exit 77
fi
start_weston

# The user's settings stay out of it.
export XDG_CONFIG_HOME="$workdir/config"
mkdir -p "$XDG_CONFIG_HOME"

## The session: a private session bus that starts nothing of the machine's
## (so the portal frontend cannot start the machine's backends either), the
## accessibility bus, a notification service and a tray on it.
start_private_session_bus
start_accessibility_bus
/usr/bin/python3 "$HERE/notification_recorder.py" "$OUT/notifications.log" >"$OUT/recorder.out" 2>&1 &
RECORDER_PID=$!
wait_for_name org.freedesktop.Notifications || fail "the notification service did not start: $(cat "$OUT/recorder.out")"
/usr/bin/python3 "$HERE/status_notifier_watcher.py" serve "$OUT/tray-items.txt" >"$OUT/tray.out" 2>&1 &
WATCHER_PID=$!
wait_for_name org.kde.StatusNotifierWatcher || fail "the tray did not start: $(cat "$OUT/tray.out")"

## The portal: the backend, then the frontend, which finds it through the
## .portal file.
mkdir -p "$workdir/portals"
cat >"$workdir/portals/tardixtest.portal" <<PORTAL
[portal]
DBusName=$BACKEND_NAME
Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;
UseIn=tardixtest
PORTAL

mkdir -p "$workdir/no-portals"

# start_portal PORTALS: the frontend with the backends PORTALS names (the
# folder of .portal files), and the scenario's backend when they list it.
# The frontend falls back to any backend it finds for an interface, so a
# portal without GlobalShortcuts is one whose folder lists none.
start_portal() {
  : >"$OUT/backend.log"
  if [[ -e "$1/tardixtest.portal" ]]; then
    /usr/bin/python3 "$HERE/portal_backend.py" "$BACKEND_NAME" "$OUT/backend.log" >>"$OUT/backend.out" 2>&1 &
    BACKEND_PID=$!
    wait_for_name "$BACKEND_NAME" || fail "the portal backend did not start: $(cat "$OUT/backend.out")"
  fi
  XDG_DESKTOP_PORTAL_DIR="$1" XDG_CURRENT_DESKTOP=tardixtest "$FRONTEND" --verbose \
    >>"$OUT/frontend.log" 2>&1 &
  FRONTEND_PID=$!
  if ! wait_for_name org.freedesktop.portal.Desktop 20; then
    echo "SKIP: the desktop portal frontend did not start:"
    tail -n 5 "$OUT/frontend.log"
    exit 77
  fi
}

backend() {
  gdbus call --session --dest "$BACKEND_NAME" --object-path /org/tardix/test \
    --method "org.tardix.test.PortalBackend.$1" "${@:2}" >/dev/null || fail "the backend's $1 failed"
}

notification_count() { wc -l <"$OUT/notifications.log"; }

# wait_notifications COUNT: waits up to 5 s for COUNT notifications in all.
wait_notifications() {
  for _ in $(seq 50); do
    (( $(notification_count) >= $1 )) && return 0
    sleep 0.1
  done
  fail "$(notification_count) notifications, expected $1"
}

# tap ID FACTOR STATE: the key of shortcut ID goes down and up; exactly one
# more notification must say "Factor FACTOR — ... — STATE".
tap() {
  local before body
  before=$(notification_count)
  backend Activate "$1"
  backend Deactivate "$1"
  wait_notifications $((before + 1))
  sleep 0.3
  (( $(notification_count) == before + 1 )) || fail "$1 gave $(( $(notification_count) - before )) notifications, not 1"
  body=$(tail -n 1 "$OUT/notifications.log")
  [[ "$body" =~ ^"Factor $2 — virtual speed "[0-9]+\.[0-9][0-9]" MHz — $3"$ ]] ||
    fail "$1: notification \"$body\", expected factor $2 and state $3"
  echo "$1: $body"
}

# start_program: the program, natively on Wayland, with its window shown.
start_program() {
  : >"$OUT/notifications.log"
  : >"$OUT/tray-items.txt"
  start_tardix "$workdir"
  "${DRIVER[@]}" wait-window "Tardix!!!" 30 || fail "the window did not appear on the Wayland compositor"
}

# close_program: closed as by the desktop's Quit; it must end with 0.
close_program() {
  "${DRIVER[@]}" quit || fail "the program could not be asked to quit"
  wait_exit
  [[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"
}

# wait_tray_line LINE: waits up to 10 s for the program's tray menu to
# show LINE.
wait_tray_line() {
  local item
  for _ in $(seq 100); do
    item=$(tail -n 1 "$OUT/tray-items.txt")
    if [[ -n "$item" ]]; then
      /usr/bin/python3 "$HERE/status_notifier_watcher.py" menu $item >"$OUT/tray-menu.txt" 2>&1 &&
        grep -qxF "$1" "$OUT/tray-menu.txt" && return 0
    fi
    sleep 0.1
  done
  fail "the tray menu has no line \"$1\": $(cat "$OUT/tray-menu.txt" 2>/dev/null)"
}

# wait_backend LINE: waits up to 10 s for the backend to log exactly LINE.
wait_backend() {
  for _ in $(seq 100); do
    grep -qxF "$1" "$OUT/backend.log" && return 0
    sleep 0.1
  done
  fail "the backend was not asked \"$1\"; it logged: $(cat "$OUT/backend.log")"
}

# works_without_shortcuts LINE: the program printed LINE (unless it is
# empty), and Start!!! and Stop!!! still work in its window.
works_without_shortcuts() {
  if [[ -n "$1" ]]; then
    for _ in $(seq 100); do
      grep -qxF "$1" "$TARDIX_LOG" && break
      sleep 0.1
    done
    grep -qxF "$1" "$TARDIX_LOG" || fail "no line \"$1\" on standard error"
  fi
  "${DRIVER[@]}" press "Tardix!!!" "push button" "Start!!!" || fail "Start!!! could not be pressed"
  "${DRIVER[@]}" wait-window "Tardix!!! - Running" 10 || fail "Start!!! did not start the load"
  "${DRIVER[@]}" press "Tardix!!! - Running" "push button" "Stop!!!" || fail "Stop!!! could not be pressed"
  "${DRIVER[@]}" wait-window "Tardix!!!" 10 || fail "Stop!!! did not stop the load"
  echo "the window works; standard error: ${1:-nothing}"
}

## The defaults, bound and pressed.
start_portal "$workdir/portals"
start_program
wait_backend "BindShortcuts start-stop=CTRL+ALT+Insert factor-up=CTRL+ALT+Page_Up factor-down=CTRL+ALT+Page_Down"
grep -q "^CreateSession " "$OUT/backend.log" || fail "no session was created before the shortcuts were bound"
# The tray menu shows the triggers as the desktop describes them.
wait_tray_line "Shortcut Start/Stop: CTRL + ALT + Insert"
wait_tray_line "Shortcut factor up: CTRL + ALT + Page_Up"
wait_tray_line "Shortcut factor down: CTRL + ALT + Page_Down"
tap factor-up 2 stopped
tap factor-up 4 stopped
tap factor-down 2 stopped

# Held for a second: the first step at once, repeats after the delay, and
# none after the release.
before=$(notification_count)
backend Activate factor-up
sleep 1
backend Deactivate factor-up
sleep 0.5
held=$(( $(notification_count) - before ))
sleep 0.5
(( $(notification_count) == before + held )) || fail "factor up went on after its release"
(( held >= 3 )) || fail "factor up held for a second gave $held steps: it did not repeat"
factor=$(( 2 + 2 * held ))
(( factor > 98 )) && factor=98
[[ "$(tail -n 1 "$OUT/notifications.log")" == "Factor $factor "* ]] ||
  fail "after $held steps the factor is not $factor: $(tail -n 1 "$OUT/notifications.log")"
echo "factor up held for a second: $held steps, to factor $factor"
echo "held_steps=$held" >"$OUT/held.txt"

# The user gives factor up another key in the desktop's settings.
backend ChangeTrigger factor-up "LOGO + u"
wait_tray_line "Shortcut factor up: LOGO + u"
wait_tray_line "Shortcut Start/Stop: CTRL + ALT + Insert"

# Start/Stop: the load runs, then stands still.
idle=$(load_runtime)
tap start-stop "$factor" running
within 5 runtime_above "$idle" || fail "load threads used no processor time after Start/Stop ($idle -> $(load_runtime) ns)"
tap start-stop "$factor" stopped
sleep 0.2
stopped=$(load_runtime)
sleep 0.5
(( $(load_runtime) == stopped )) || fail "load threads still used processor time after the second Start/Stop"
close_program
wait_backend Close  # the session, closed by the program as it ended
grep -v "^tardix: " "$TARDIX_LOG" >"$OUT/unexpected.log" || true
[[ ! -s "$OUT/unexpected.log" ]] || fail "unexpected output on standard error: $(cat "$OUT/unexpected.log")"
grep -q "could not be had" "$TARDIX_LOG" && fail "a shortcut was reported missing: $(cat "$TARDIX_LOG")"

## The user's own keys: one changed, one switched off.
mkdir -p "$XDG_CONFIG_HOME/tardix"
printf '[Shortcuts]\nStartStop=\nFactorUp=Alt+Shift+F4\n' >"$XDG_CONFIG_HOME/tardix/shortcuts.ini"
: >"$OUT/backend.log"
start_program
wait_backend "BindShortcuts factor-up=ALT+SHIFT+F4 factor-down=CTRL+ALT+Page_Down"
wait_tray_line "Shortcut factor up: ALT + SHIFT + F4"
wait_tray_line "Shortcut Start/Stop: off"
tap factor-up 2 stopped
close_program
rm "$XDG_CONFIG_HOME/tardix/shortcuts.ini"

## A desktop that never answers BindShortcuts (its dialog left open): the
## program does not wait for it, and nothing is said.
backend Stall true
: >"$OUT/backend.log"
start_program
wait_backend "BindShortcuts start-stop=CTRL+ALT+Insert factor-up=CTRL+ALT+Page_Up factor-down=CTRL+ALT+Page_Down"
works_without_shortcuts ""
wait_tray_line "Shortcut Start/Stop: Ctrl+Alt+Insert (being set up with the desktop)"
close_program
grep -q "could not be had" "$TARDIX_LOG" && fail "a line was printed for a portal still asking: $(cat "$TARDIX_LOG")"
backend Stall false

## Refused by the backend.
backend Refuse true
start_program
works_without_shortcuts "tardix: some global shortcuts could not be had: the desktop refused them (BindShortcuts ended with response 2)"
wait_tray_line "Shortcut Start/Stop: not available"
close_program
stop_portal

## A portal without GlobalShortcuts: the frontend finds no backend for it.
start_portal "$workdir/no-portals"
start_program
works_without_shortcuts "tardix: some global shortcuts could not be had: the desktop offers no GlobalShortcuts portal"
wait_tray_line "Shortcut factor up: not available"
close_program
stop_portal

## No portal at all.
start_program
works_without_shortcuts "tardix: some global shortcuts could not be had: no desktop portal runs on the session bus (org.freedesktop.DBus.Error.ServiceUnknown)"
wait_tray_line "Shortcut factor down: not available"
close_program
echo "Portal scenario passed"

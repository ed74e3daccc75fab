#!/usr/bin/env bash
# The global shortcuts of the real program under Xvfb with a window manager
# (openbox), while another program's window (xmessage, as large as the
# screen) has the focus: Ctrl+Alt+Page_Up / Page_Down move the factor,
# Ctrl+Alt+Insert starts and stops the load (read from /proc: the load
# threads use processor time, then stand still), all through xdotool as a
# keyboard would. Then a launch of a script: the shortcuts tune it and pause
# and resume its load, and when it ends the factor from before the launch is
# back. The factor is read from the program's own notifications, on a
# session bus of the scenario's own with a real notification service
# (dunst), watched by dbus-monitor: one Notify per press, each replacing the
# one before. Then a second run while another X client holds
# Ctrl+Alt+Insert: one line on standard error says so, and the other
# shortcuts work; a move of the track bar in the window notifies nothing,
# and when the keyboard mapping moves Page_Up to another key (xmodmap), its
# shortcut follows it there and back.
# Last, a run without a notification service: the shortcuts work and
# nothing is said.
# Usage: shortcuts_scenario.sh TARDIX WM_CLOSE KEY_HOLDER OUT
TARDIX=$1 WM_CLOSE=$2 KEY_HOLDER=$3 OUT=$4
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
mkdir -p "$OUT"
for tool in openbox dunst dbus-daemon dbus-monitor dbus-send xmessage xmodmap; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh test installs it)"
done
workdir=$(mktemp -d)
BUS_PID="" DUNST_PID="" MONITOR_PID="" WM_PID="" XMESSAGE_PID="" HOLDER_PID=""
stop_helpers() {
  local pid
  for pid in "$HOLDER_PID" "$XMESSAGE_PID" "$WM_PID" "$MONITOR_PID" "$DUNST_PID" "$BUS_PID"; do
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
  done
}
trap 'cleanup; stop_helpers; rm -rf "$workdir"' EXIT

# The user's settings stay out of it; the defaults apply.
export XDG_CONFIG_HOME="$workdir/config" XDG_RUNTIME_DIR="$workdir/runtime"
mkdir -p "$XDG_CONFIG_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

start_xvfb

# A session bus of the scenario's own, the notification service on it, and
# a monitor of every Notify call.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$workdir/bus" >/dev/null 2>&1 &
BUS_PID=$!
for _ in $(seq 100); do [[ -s "$workdir/bus" ]] && break; sleep 0.1; done
[[ -s "$workdir/bus" ]] || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$workdir/bus")
dbus-monitor "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
  >"$OUT/notify.log" 2>&1 &
MONITOR_PID=$!
dunst >"$OUT/dunst.log" 2>&1 &
DUNST_PID=$!
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done
kill -0 "$DUNST_PID" 2>/dev/null || fail "dunst did not start: $(cat "$OUT/dunst.log")"

openbox >"$OUT/openbox.log" 2>&1 &
WM_PID=$!
# Until it has taken the screen (_NET_SUPPORTING_WM_CHECK on the root window).
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$WM_PID" 2>/dev/null || fail "openbox did not start: $(cat "$OUT/openbox.log")"
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not take the screen"

# notifications: each Notify call seen so far as "REPLACES_ID<tab>BODY".
notifications() {
  awk '/member=Notify/ { n = 0; call = 1; next }
       call { n++ }
       call && n == 2 { replaces = $2 }
       call && n == 5 { sub(/^ *string "/, ""); sub(/"$/, ""); print replaces "\t" $0; call = 0 }' "$OUT/notify.log"
}
notification_count() { notifications | wc -l; }

# shortcut KEYS FACTOR STATE: presses the combination as a keyboard would,
# then waits for exactly one more notification, which must read "Factor
# FACTOR — virtual speed V MHz — STATE", V being (100 - FACTOR) percent of
# the clock every notification implies.
REAL_MHZ=""
shortcut() {
  local before body speed real
  before=$(notification_count)
  xdotool key --clearmodifiers "$1"
  for _ in $(seq 50); do (( $(notification_count) > before )) && break; sleep 0.1; done
  sleep 0.3
  (( $(notification_count) == before + 1 )) || fail "$1 gave $(( $(notification_count) - before )) notifications, not 1"
  body=$(notifications | tail -n 1 | cut -f 2)
  [[ "$body" =~ ^"Factor $2 — virtual speed "([0-9]+\.[0-9][0-9])" MHz — $3"$ ]] ||
    fail "$1: notification \"$body\", expected factor $2 and state $3"
  speed=${BASH_REMATCH[1]}
  real=$(awk -v v="$speed" -v f="$2" 'BEGIN { printf "%.4f", v * 100 / (100 - f) }')
  # Each shown speed is rounded to 0.005 either way, which the clock
  # implied by it magnifies by 100 / (100 - factor).
  if [[ -z "$REAL_MHZ" ]]; then
    REAL_MHZ=$real REAL_FACTOR=$2
  else
    awk -v a="$real" -v b="$REAL_MHZ" -v f="$2" -v g="$REAL_FACTOR" \
      'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 0.0051 * 100 / (100 - f) + 0.0051 * 100 / (100 - g)) }' ||
      fail "$1: virtual speed $speed at factor $2 does not fit the clock $REAL_MHZ"
  fi
  echo "$1: $body"
}

# start_measured_tardix DIR: starts the program; the clock the
# notifications imply is that start's own (measured anew at each start, or
# the one the harness gives), so it is learnt anew.
start_measured_tardix() {
  REAL_MHZ=""
  start_tardix "$@"
}

# The other program in front, as large as the screen, with the focus.
xmessage -geometry 1024x768+0+0 "another program" &
XMESSAGE_PID=$!
OTHER=""
other_is_active() { [[ "$(xdotool getactivewindow)" == "$OTHER" ]]; }
focus_other() {
  [[ -n "$OTHER" ]] || OTHER=$(timeout 10 xdotool search --sync --onlyvisible --class Xmessage | head -n 1)
  [[ -n "$OTHER" ]] || fail "no xmessage window"
  xdotool windowactivate --sync "$OTHER"
  within 5 other_is_active || fail "the other program did not get the focus"
}

# The launched program: a script that runs until the scenario releases it
# (at most 30 s).
mkdir -p "$workdir/apps"
cat >"$workdir/apps/game.sh" <<SCRIPT
#!/bin/sh
touch "$workdir/started"
i=0
while [ ! -e "$workdir/release" ] && [ \$i -lt 300 ]; do sleep 0.1; i=\$((i + 1)); done
SCRIPT
chmod +x "$workdir/apps/game.sh"
printf 'Game\r\n%s\r\n30\r\n' "$workdir/apps/game.sh" >"$workdir/tardix.ini"

start_measured_tardix "$workdir"
window=$(find_window "Tardix!!!")
sleep 0.5
focus_other

# The factor, from 0, while stopped.
[[ ! -s "$TARDIX_LOG" ]] || fail "tardix wrote on standard error with every shortcut free: $(cat "$TARDIX_LOG")"

# The factor, from 0, while stopped; a step is 2.
shortcut ctrl+alt+Prior 2 stopped
shortcut ctrl+alt+Prior 4 stopped
shortcut ctrl+alt+Prior 6 stopped
shortcut ctrl+alt+Next 4 stopped
[[ "$(caption_of "$window")" == "Tardix!!!" ]] || fail "the factor's shortcuts started the load"
idle=$(load_ticks)
sleep 0.5
(( $(load_ticks) == idle )) || fail "load threads used processor time before Start"

# Start/Stop: the load runs at the factor, then stands still.
shortcut ctrl+alt+Insert 4 running
wait_caption "$window" "Tardix!!! - Running"
busy=$(load_ticks)
within 5 ticks_above "$busy" || fail "load threads used no processor time after the Start shortcut"
shortcut ctrl+alt+Next 2 running
shortcut ctrl+alt+Insert 2 stopped
wait_caption "$window" "Tardix!!!"
sleep 0.2
stopped=$(load_ticks)
sleep 0.5
(( $(load_ticks) == stopped )) || fail "load threads still used processor time after the Stop shortcut"
screenshot shortcuts-stopped

# A launch: the Launchbox opened and its entry launched from the keyboard,
# as in the launch scenario, the factor standing at 2.
xdotool windowactivate --sync "$window" 2>/dev/null || true
open_launchbox "$window"
click "$window" 200 275
press "$window" space Tab
press "$window" shift+Tab
wait_caption "$window" "Tardix!!! - Running"
for _ in $(seq 100); do [[ -e "$workdir/started" ]] && break; sleep 0.1; done
[[ -e "$workdir/started" ]] || fail "the launched script did not start"
focus_other

# During the launch: the entry's factor 30 tuned, the load paused and
# resumed.
shortcut ctrl+alt+Prior 32 running
shortcut ctrl+alt+Insert 32 paused
wait_caption "$window" "Tardix!!!"
sleep 0.2
paused=$(load_ticks)
sleep 0.5
(( $(load_ticks) == paused )) || fail "load threads used processor time while the launch was paused"
shortcut ctrl+alt+Next 30 paused
shortcut ctrl+alt+Insert 30 running
wait_caption "$window" "Tardix!!! - Running"
busy=$(load_ticks)
within 5 ticks_above "$busy" || fail "load threads used no processor time after the launch was resumed"
shortcut ctrl+alt+Next 28 running
screenshot shortcuts-launch

# The script ends: the load stops and the factor from before the launch (2)
# is back, as the next step from it shows.
touch "$workdir/release"
wait_caption "$window" "Tardix!!!"
sleep 0.2
stopped=$(load_ticks)
sleep 0.5
(( $(load_ticks) == stopped )) || fail "load threads still used processor time after the launch"
focus_other
shortcut ctrl+alt+Prior 4 stopped

# One notification per press, each in place of the one before: the first
# replaces none, every later one the first's id.
notifications | cut -f 1 >"$workdir/replaces"
[[ "$(head -n 1 "$workdir/replaces")" == 0 ]] || fail "the first notification replaced $(head -n 1 "$workdir/replaces")"
first_id=$(sed -n 2p "$workdir/replaces")
[[ "$first_id" != 0 ]] || fail "the second notification replaced none"
if tail -n +2 "$workdir/replaces" | grep -qvx "$first_id"; then
  fail "notifications replaced different ones: $(tr '\n' ' ' <"$workdir/replaces")"
fi
(( $(notification_count) == 13 )) || fail "$(notification_count) notifications for 13 presses"

close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"

# Ctrl+Alt+Insert held by another X client: Tardix starts, says so in one
# line, and the other shortcuts work.
"$KEY_HOLDER" Insert >"$workdir/holder" 2>&1 &
HOLDER_PID=$!
for _ in $(seq 50); do grep -q held "$workdir/holder" && break; sleep 0.1; done
grep -q held "$workdir/holder" || fail "the key holder did not grab: $(cat "$workdir/holder")"
start_measured_tardix "$workdir"
window=$(find_window "Tardix!!!")
sleep 0.5
[[ $(wc -l <"$TARDIX_LOG") == 1 ]] || fail "expected one line on standard error, got: $(cat "$TARDIX_LOG")"
grep -qF "Ctrl+Alt+Insert (Start/Stop) is held by another program" "$TARDIX_LOG" ||
  fail "the line does not name the held shortcut: $(cat "$TARDIX_LOG")"
if grep -qE "Page_(Up|Down)" "$TARDIX_LOG"; then fail "the line names shortcuts that were had: $(cat "$TARDIX_LOG")"; fi
focus_other
shortcut ctrl+alt+Prior 2 stopped
xdotool key --clearmodifiers ctrl+alt+Insert
sleep 0.5
[[ "$(caption_of "$window")" == "Tardix!!!" ]] || fail "the held shortcut reached tardix"
# A move of the track bar in the window itself notifies nothing.
count=$(notification_count)
xdotool windowactivate --sync "$window"
raise_factor "$window" 2
sleep 0.5
(( $(notification_count) == count )) || fail "a change made in the window was notified"
# The move took place: the next step goes on from it (2 + 2 pages of 2).
focus_other
shortcut ctrl+alt+Prior 8 stopped
# Page_Up moves to a keycode that had no symbol, then back: the shortcut
# follows the key each time.
keymap=$(xmodmap -pke)
prior_line=$(awk '$4 == "Prior" && !found++' <<<"$keymap")
prior_code=$(awk '{ print $2 }' <<<"$prior_line")
free_code=$(awk '$2 > 200 && NF == 3 && !found++ { print $2 }' <<<"$keymap")
[[ -n "$prior_code" && -n "$free_code" ]] || fail "no Page_Up key or no free keycode in the keyboard mapping"
xmodmap -e "keycode $free_code = Prior" -e "keycode $prior_code ="
sleep 0.5
shortcut ctrl+alt+Prior 10 stopped
xmodmap -e "$prior_line" -e "keycode $free_code ="
sleep 0.5
shortcut ctrl+alt+Prior 12 stopped
close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"
kill "$HOLDER_PID"
HOLDER_PID=""

# No notification service: the shortcuts work, nothing is shown and nothing
# is said.
kill "$DUNST_PID"
DUNST_PID=""
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null | grep -q 'boolean false' && break
  sleep 0.1
done
count=$(notification_count)
start_measured_tardix "$workdir"
window=$(find_window "Tardix!!!")
sleep 0.5
focus_other
xdotool key --clearmodifiers ctrl+alt+Insert
wait_caption "$window" "Tardix!!! - Running"
xdotool key --clearmodifiers ctrl+alt+Insert
wait_caption "$window" "Tardix!!!"
(( $(notification_count) == count )) || fail "a notification was sent with no service to show it"
[[ ! -s "$TARDIX_LOG" ]] || fail "tardix wrote on standard error without a notification service: $(cat "$TARDIX_LOG")"
close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"
echo "shortcuts scenario passed; screenshots in $OUT"

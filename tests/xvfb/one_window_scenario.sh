#!/usr/bin/env bash
# One Tardix window per session, under a window manager with a private
# session bus: a second start raises the first window and ends with 0
# within a second, leaving the launch list file as it was; after a kill -9
# of the first, the next start shows its window; two starts at the same
# moment end with one window. Without a session bus each start has its own
# window, as before, and says so.
# Usage: one_window_scenario.sh TARDIX WM_CLOSE OUT
TARDIX=$1 WM_CLOSE=$2 OUT=$3
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"
mkdir -p "$OUT"
workdir=$(mktemp -d)
OTHER_PIDS=()
finish() {
  local pid
  for pid in "${OTHER_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  cleanup
  stop_session
  rm -rf "$workdir"
}
trap finish EXIT

# visible_windows: the ids of all visible main windows of any Tardix.
visible_windows() { xdotool search --all --onlyvisible --name '^Tardix!!!$' 2>/dev/null || true; }

# start_second LOG: starts another tardix in $workdir; sets SECOND_PID.
start_second() {
  (cd "$workdir" && exec "$TARDIX") >"$1" 2>&1 &
  SECOND_PID=$!
  OTHER_PIDS+=("$SECOND_PID")
}

# wait_pid_exit PID SECONDS: waits for the child to end within SECONDS
# (fractions allowed); sets PID_EXIT.
wait_pid_exit() {
  local pid=$1 limit=$2 waited=0
  while kill -0 "$pid" 2>/dev/null && ! grep -q '^State:.*zombie' /proc/"$pid"/status 2>/dev/null; do
    awk -v w="$waited" -v l="$limit" 'BEGIN { exit !(w >= l) }' && fail "process $pid did not end within $limit s"
    sleep 0.05
    waited=$(awk -v w="$waited" 'BEGIN { print w + 0.05 }')
  done
  PID_EXIT=0
  wait "$pid" || PID_EXIT=$?
}

start_xvfb
start_window_manager
start_session_bus

printf 'Editor\r\n/bin/true\r\n30\r\n' >"$workdir/tardix.ini"
touch -d '2020-01-01 00:00' "$workdir/tardix.ini"
list_before=$(stat -c '%s %Y %i' "$workdir/tardix.ini")

## A second start raises the first window.
start_tardix "$workdir"
window=$(find_window "Tardix!!!")
sleep 0.5
# Another program's window takes the focus.
xmessage -geometry 300x100+0+0 "another program" &
OTHER_PIDS+=($!)
for _ in $(seq 50); do
  [[ $(active_window) != 0 && $(active_window) != "$window" ]] && break
  sleep 0.1
done
[[ $(active_window) != "$window" ]] || fail "the other program's window did not take the focus"
screenshot before-second-start

start_second "$OUT/second.log"
wait_pid_exit "$SECOND_PID" 1
[[ $PID_EXIT == 0 ]] || fail "the second start ended with $PID_EXIT: $(cat "$OUT/second.log")"
grep -qx "tardix: already running; its window was raised" "$OUT/second.log" ||
  fail "the second start did not say it raised the first: $(cat "$OUT/second.log")"
[[ $(grep -c '^tardix: ' "$OUT/second.log") == 1 ]] || fail "the second start said more than one line"
for _ in $(seq 30); do
  [[ $(active_window) == "$window" ]] && break
  sleep 0.1
done
[[ $(active_window) == "$window" ]] || fail "the first window is not the active one after the second start"
screenshot after-second-start
[[ $(visible_windows | wc -l) == 1 ]] || fail "expected one Tardix window, found $(visible_windows | wc -l)"
kill -0 "$TARDIX_PID" || fail "the first Tardix ended"
[[ $(stat -c '%s %Y %i' "$workdir/tardix.ini") == "$list_before" ]] || fail "the launch list file was touched"
[[ $(ls -A "$workdir") == tardix.ini ]] || fail "files appeared: $(ls -A "$workdir")"

## A minimized first window comes back.
xdotool windowminimize --sync "$window"
start_second "$OUT/second-minimized.log"
wait_pid_exit "$SECOND_PID" 1
[[ $PID_EXIT == 0 ]] || fail "the start over a minimized window ended with $PID_EXIT"
for _ in $(seq 30); do
  xdotool search --onlyvisible --name '^Tardix!!!$' 2>/dev/null | grep -qx "$window" &&
    [[ $(active_window) == "$window" ]] && break
  sleep 0.1
done
[[ $(active_window) == "$window" ]] || fail "the minimized window was not brought back"

## An action the program does not offer changes nothing; "quit" is the
## only one (the Wayland scenario closes the window with it).
gdbus call --session --dest org.tardix.tardix --object-path /org/tardix/tardix \
  --method org.freedesktop.Application.ActivateAction "no-such-action" "[]" "{}" >"$OUT/action.log" 2>&1 ||
  fail "the running Tardix did not answer an action: $(cat "$OUT/action.log")"
sleep 0.3
kill -0 "$TARDIX_PID" || fail "an unknown action ended the program"
[[ $(visible_windows | wc -l) == 1 ]] || fail "an unknown action changed the windows"

## After a kill -9 of the first, the next start shows its window.
kill -9 "$TARDIX_PID"
wait "$TARDIX_PID" 2>/dev/null || true
TARDIX_PID=""
start_tardix "$workdir"
window=$(find_window "Tardix!!!")
grep -q "already running" "$TARDIX_LOG" && fail "a killed Tardix still blocked the next start"
kill -9 "$TARDIX_PID"
wait "$TARDIX_PID" 2>/dev/null || true
TARDIX_PID=""

## Two starts at the same moment: one window.
(cd "$workdir" && exec "$TARDIX") >"$OUT/twin-a.log" 2>&1 &
twin_a=$!
(cd "$workdir" && exec "$TARDIX") >"$OUT/twin-b.log" 2>&1 &
twin_b=$!
OTHER_PIDS+=("$twin_a" "$twin_b")
for _ in $(seq 200); do
  [[ $(visible_windows | wc -l) -ge 1 ]] && break
  sleep 0.1
done
# The one that lost ends within a few seconds (it waits for the other's
# answer, which comes once that one's window is up).
ended=""
for _ in $(seq 100); do
  for pid in "$twin_a" "$twin_b"; do
    if ! kill -0 "$pid" 2>/dev/null || grep -q '^State:.*zombie' /proc/"$pid"/status 2>/dev/null; then
      ended=$pid
    fi
  done
  [[ -n "$ended" ]] && break
  sleep 0.1
done
[[ -n "$ended" ]] || fail "both of two simultaneous starts are still running"
wait "$ended" || fail "the start that lost ended with $?"
sleep 0.5
[[ $(visible_windows | wc -l) == 1 ]] || fail "two simultaneous starts gave $(visible_windows | wc -l) windows"
loser_log=$OUT/twin-a.log
[[ $ended == "$twin_b" ]] && loser_log=$OUT/twin-b.log
grep -qx "tardix: already running; its window was raised" "$loser_log" ||
  fail "the start that lost did not say so: $(cat "$loser_log")"
survivor=$twin_a
[[ $ended == "$twin_a" ]] && survivor=$twin_b
kill -0 "$survivor" || fail "no Tardix is left running"
kill -9 "$survivor"
wait "$survivor" 2>/dev/null || true

## Without a session bus: each start has its window, and says why.
saved_address=$DBUS_SESSION_BUS_ADDRESS
export DBUS_SESSION_BUS_ADDRESS="unix:path=$workdir/no-bus-here"
start_tardix "$workdir"
window=$(find_window "Tardix!!!")
grep -q "^tardix: cannot tell whether Tardix already runs (no session bus" "$TARDIX_LOG" ||
  fail "no line about the missing session bus: $(cat "$TARDIX_LOG")"
close_window "$window"
wait_exit
[[ $EXIT_CODE == 0 ]] || fail "exit code $EXIT_CODE without a session bus"
export DBUS_SESSION_BUS_ADDRESS=$saved_address

[[ $(stat -c '%s %Y %i' "$workdir/tardix.ini") == "$list_before" ]] || fail "the launch list file was touched"
echo "one window scenario passed; screenshots in $OUT"

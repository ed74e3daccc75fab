#!/usr/bin/env bash
# The one-window decision against every way a session bus can fail it, each
# row on a bus of its own: a socket that never answers, a stopped
# dbus-daemon, another program owning org.tardix.tardix (serving nothing,
# never answering, or answering Activate), a tray host that never answers,
# and a stopped first Tardix.
# Each row: the window within the limit, measured from the start to the
# window on screen, with one line saying why; or, for the stopped Tardix,
# no window, the line and exit status 2. Every start's window closes
# cleanly, whatever thread is still waiting on the bus. Run as root, a
# last row starts the program as user nobody (who needs RealtimeKit) with
# both the system and the session bus silent.
# Usage: bus_table_scenario.sh TARDIX WM_CLOSE SQUATTER OUT
TARDIX=$1 WM_CLOSE=$2 SQUATTER=$3 OUT=$4
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"
# The rows' times are held to the healthy start's, whose clock measurement
# overlaps a slow bus's wait: measure it, as a start out of a menu does.
unset TARDIX_TEST_CLOCK_HZ
mkdir -p "$OUT"
workdir=$(mktemp -d)
HELPER_PIDS=()
STOPPED_PIDS=()
finish() {
  local pid
  # A stopped process is let go on before it is ended, so that it ends.
  for pid in "${STOPPED_PIDS[@]}"; do kill -CONT "$pid" 2>/dev/null || true; done
  for pid in "${HELPER_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  cleanup
  stop_session
  rm -rf "$workdir"
}
trap finish EXIT

# Over this, a window is late; the issue's bound is 2 s, which a loaded
# machine's ordinary start already nears (the clock measurement alone takes
# a second), so each row is also held to the healthy start's time plus the
# margin below, and every figure is printed.
LIMIT=${TARDIX_WINDOW_LIMIT:-4.0}
MARGIN=${TARDIX_WINDOW_MARGIN:-1.0}

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
over() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# start_timed LOG: starts Tardix in $workdir, noting the moment; sets
# TARDIX_PID and START_TIME.
start_timed() {
  TARDIX_LOG=$1
  START_TIME=$(now)
  (cd "$workdir" && exec "$TARDIX") >"$TARDIX_LOG" 2>&1 &
  TARDIX_PID=$!
}

# window_time: waits up to 30 s for the started Tardix's window on screen;
# sets WINDOW and WINDOW_SECONDS (from the start).
window_time() {
  local id=""
  for _ in $(seq 1500); do
    id=$(xdotool search --all --onlyvisible --pid "$TARDIX_PID" --name '^Tardix!!!$' 2>/dev/null | head -n 1 || true)
    [[ -n "$id" ]] && break
    kill -0 "$TARDIX_PID" 2>/dev/null || fail "tardix ended without a window: $(cat "$TARDIX_LOG")"
    sleep 0.02
  done
  [[ -n "$id" ]] || fail "no window within 30 s"
  WINDOW=$id
  WINDOW_SECONDS=$(elapsed "$START_TIME" "$(now)")
}

# expect_line PATTERN: the start's one line (grep -E) is there, and only one.
expect_line() {
  grep -Eq "$1" "$TARDIX_LOG" || fail "no line matching \"$1\": $(cat "$TARDIX_LOG")"
  [[ $(grep -c '^tardix: ' "$TARDIX_LOG") == 1 ]] || fail "more than one line: $(cat "$TARDIX_LOG")"
}

# close_and_expect_exit: closes the window; the process ends with 0.
close_and_expect_exit() {
  close_window "$WINDOW"
  wait_exit
  [[ $EXIT_CODE == 0 ]] || fail "closing the window ended with $EXIT_CODE"
}

# row_report NAME: prints the row's figure and holds it to the limits.
row_report() {
  echo "row $1: window after $WINDOW_SECONDS s (healthy start: $HEALTHY_SECONDS s)"
  over "$WINDOW_SECONDS" "$LIMIT" && fail "row $1: the window took $WINDOW_SECONDS s, over $LIMIT s"
  over "$WINDOW_SECONDS" "$(awk -v h="$HEALTHY_SECONDS" -v m="$MARGIN" 'BEGIN { print h + m }')" &&
    fail "row $1: the window took $WINDOW_SECONDS s, over the healthy start's $HEALTHY_SECONDS s by more than $MARGIN s"
  return 0
}

# end_bus: stops this row's bus (let go on first if stopped) by its PID.
end_bus() {
  kill -CONT "$SESSION_BUS_PID" 2>/dev/null || true
  kill "$SESSION_BUS_PID" 2>/dev/null || true
  wait "$SESSION_BUS_PID" 2>/dev/null || true
  SESSION_BUS_PID=""
}

# User nobody's row must reach the display.
XVFB_ARGS="-ac"
start_xvfb
: >"$workdir/tardix.ini"

## A healthy private bus: the figure the rows are held to.
start_private_session_bus
start_timed "$OUT/healthy.log"
window_time
HEALTHY_SECONDS=$WINDOW_SECONDS
[[ ! -s "$TARDIX_LOG" ]] || ! grep -q '^tardix: ' "$TARDIX_LOG" || fail "the first start said something: $(cat "$TARDIX_LOG")"
close_and_expect_exit
end_bus
echo "healthy start: window after $HEALTHY_SECONDS s"

## A socket that accepts and never answers.
silent_socket=$workdir/silent-bus
/usr/bin/python3 -c '
import socket, sys, time
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen(64)
held = []
while True:
    held.append(server.accept()[0])
' "$silent_socket" &
HELPER_PIDS+=($!)
for _ in $(seq 100); do [[ -S "$silent_socket" ]] && break; sleep 0.05; done
[[ -S "$silent_socket" ]] || fail "the silent socket did not appear"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$silent_socket"
start_timed "$OUT/silent-socket.log"
window_time
row_report "a socket that never answers"
expect_line '^tardix: cannot tell whether Tardix already runs \(the session bus did not answer within [0-9.]+ s\); starting another window$'
close_and_expect_exit

## A stopped dbus-daemon.
start_private_session_bus
kill -STOP "$SESSION_BUS_PID"
STOPPED_PIDS+=("$SESSION_BUS_PID")
start_timed "$OUT/stopped-bus.log"
window_time
row_report "a stopped dbus-daemon"
expect_line '^tardix: cannot tell whether Tardix already runs \(the session bus did not answer within [0-9.]+ s\); starting another window$'
close_and_expect_exit
end_bus

## Another program owns the name: it is not taken for a Tardix.
for mode in no-object silent answers; do
  start_private_session_bus
  rm -f "$workdir/squatter-ready"
  "$SQUATTER" "$mode" "$workdir/squatter-ready" >"$OUT/squatter-$mode.log" 2>&1 &
  squatter=$!
  HELPER_PIDS+=("$squatter")
  for _ in $(seq 100); do [[ -e "$workdir/squatter-ready" ]] && break; sleep 0.05; done
  [[ -e "$workdir/squatter-ready" ]] || fail "the $mode squatter did not take the name: $(cat "$OUT/squatter-$mode.log")"
  start_timed "$OUT/squatter-$mode-tardix.log"
  window_time
  row_report "a name squatter ($mode)"
  expect_line "^tardix: the session's name org\.tardix\.tardix is held by another program \(process $squatter, /usr/bin/python3[.0-9]*\); starting a window without it$"
  close_and_expect_exit
  kill "$squatter" 2>/dev/null || true
  wait "$squatter" 2>/dev/null || true
  end_bus
done

## A tray host (StatusNotifierWatcher) that never answers: Qt would ask
## it from the window's thread at the tray icon's making, for 25 s a time.
start_private_session_bus
rm -f "$workdir/squatter-ready"
"$SQUATTER" silent "$workdir/squatter-ready" org.kde.StatusNotifierWatcher >"$OUT/tray-host.log" 2>&1 &
tray_host=$!
HELPER_PIDS+=("$tray_host")
for _ in $(seq 100); do [[ -e "$workdir/squatter-ready" ]] && break; sleep 0.05; done
[[ -e "$workdir/squatter-ready" ]] || fail "the silent tray host did not take its name: $(cat "$OUT/tray-host.log")"
start_timed "$OUT/silent-tray-host.log"
window_time
row_report "a tray host that never answers"
# The window's thread answers a raise at once, while the host is asked and
# after it gave up on it.
for when in during after; do
  [[ $when == after ]] && sleep 2.5
  asked=$(now)
  timeout 5 gdbus call --session --timeout 2 --dest org.tardix.tardix --object-path /org/tardix/tardix \
    --method org.freedesktop.Application.Activate "{}" >/dev/null 2>&1 ||
    fail "the window did not answer a raise $when the tray host's silence"
  answered=$(elapsed "$asked" "$(now)")
  echo "row a tray host that never answers: a raise $when its silence answered after $answered s"
  over "$answered" 1 && fail "a raise $when the tray host's silence took $answered s"
done
expect_line '^tardix: the tray.s StatusNotifierWatcher did not answer within 2 s; no tray icon$'
close_and_expect_exit
kill "$tray_host" 2>/dev/null || true
wait "$tray_host" 2>/dev/null || true
end_bus

## A stopped first Tardix: no second window, no success claimed.
start_private_session_bus
start_timed "$OUT/first.log"
window_time
first=$TARDIX_PID first_window=$WINDOW
wait_for_name org.tardix.tardix 10 || fail "the first Tardix did not take the name"
kill -STOP "$first"
STOPPED_PIDS+=("$first")
second_start=$(now)
(cd "$workdir" && exec "$TARDIX") >"$OUT/second.log" 2>&1 &
second=$!
HELPER_PIDS+=("$second")
second_exit=0
wait "$second" || second_exit=$?
second_seconds=$(elapsed "$second_start" "$(now)")
echo "row a stopped first Tardix: the second start ended with $second_exit after $second_seconds s"
[[ $second_exit == 2 ]] || fail "the start beside a stopped Tardix ended with $second_exit: $(cat "$OUT/second.log")"
grep -qx "tardix: already running (process $first), but it did not answer within 5 s; not starting another" \
  "$OUT/second.log" || fail "the start beside a stopped Tardix said: $(cat "$OUT/second.log")"
[[ $(grep -c '^tardix: ' "$OUT/second.log") == 1 ]] || fail "more than one line: $(cat "$OUT/second.log")"
over "$second_seconds" 8 && fail "the start beside a stopped Tardix took $second_seconds s"
[[ $(xdotool search --all --onlyvisible --name '^Tardix!!!$' 2>/dev/null | wc -l) == 1 ]] ||
  fail "a second window appeared beside the stopped Tardix"
# Let go on, the first answers again: the next start raises it.
kill -CONT "$first"
(cd "$workdir" && exec "$TARDIX") >"$OUT/third.log" 2>&1 &
third=$!
HELPER_PIDS+=("$third")
third_exit=0
wait "$third" || third_exit=$?
[[ $third_exit == 0 ]] || fail "the start after SIGCONT ended with $third_exit: $(cat "$OUT/third.log")"
grep -qx "tardix: already running; its window was raised" "$OUT/third.log" ||
  fail "the start after SIGCONT said: $(cat "$OUT/third.log")"
WINDOW=$first_window
close_and_expect_exit
end_bus

## Both buses silent, for a user who needs RealtimeKit: the system bus
## is reached beside the start, so its deadline is not added to the
## window's.
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null; then
  # Folders in /tmp with a copy of the program, which user nobody reaches.
  nobody_dir=$(mktemp -d /tmp/tardix-bus-table.XXXXXX)
  chmod 755 "$nobody_dir"
  cp "$TARDIX" "$nobody_dir/tardix"
  chmod 755 "$nobody_dir/tardix"
  /usr/bin/python3 -c '
import socket, sys, os
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
os.chmod(sys.argv[1], 0o777)
server.listen(64)
held = []
while True:
    held.append(server.accept()[0])
' "$nobody_dir/system-bus" &
  HELPER_PIDS+=($!)
  for _ in $(seq 100); do [[ -S "$nobody_dir/system-bus" ]] && break; sleep 0.05; done
  # The silent session socket, reachable by nobody as well.
  chmod 755 "$workdir"
  chmod 777 "$silent_socket"
  TARDIX_LOG=$OUT/nobody-silent-buses.log
  START_TIME=$(now)
  (cd "$nobody_dir" && ulimit -r 0 &&
    exec setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
      env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$nobody_dir/system-bus" \
      DBUS_SESSION_BUS_ADDRESS="unix:path=$silent_socket" "$nobody_dir/tardix") >"$TARDIX_LOG" 2>&1 &
  TARDIX_PID=$!
  window_time
  row_report "both buses silent, for user nobody"
  grep -q "^tardix: cannot tell whether Tardix already runs (the session bus did not answer" "$TARDIX_LOG" ||
    fail "no line about the silent session bus: $(cat "$TARDIX_LOG")"
  grep -q "(RealtimeKit did not answer in time)" "$TARDIX_LOG" || fail "RealtimeKit was not asked through the silent system bus: $(cat "$TARDIX_LOG")"
  close_and_expect_exit
  rm -rf "$nobody_dir"
else
  echo "row both buses silent, for user nobody: not run (needs root and setpriv to start the program as nobody)"
fi

echo "bus table scenario passed"

# Shell functions for tests of the real program in a real window under Xvfb.
# Source it; it expects TARDIX (the program), WM_CLOSE (tests/xvfb/wm_close)
# and OUT (a folder for screenshots and logs) to be set.
set -euo pipefail

XVFB_PID=""
TARDIX_PID=""

# The program takes this processor clock instead of measuring it for a
# second at every start (cpu_id/test_clock_setting.h). A scenario that looks
# at the measured clock or the speed shown from it unsets it.
export TARDIX_TEST_CLOCK_HZ=2400000000
# Scenarios run beside each other, so none reaches the session bus of
# whoever runs the suite, where one window per session would join them; a
# scenario that needs a bus starts its own.
unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR

fail() {
  echo "FAIL: $*" >&2
  [[ -n "${TARDIX_LOG:-}" && -f "$TARDIX_LOG" ]] && sed 's/^/  tardix: /' "$TARDIX_LOG" >&2
  exit 1
}

cleanup() {
  [[ -n "$TARDIX_PID" ]] && kill -9 "$TARDIX_PID" 2>/dev/null || true
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

# Starts Xvfb on a free display and exports DISPLAY. The server picks the
# display itself (-displayfd) and names it once it takes connections, so
# scenarios that start at once never probe for the same one. -noreset keeps
# the server from resetting when its last client leaves, which would make a
# client connecting at that moment fail.
start_xvfb() {
  local display_file="$OUT/xvfb.display"
  : >"$display_file"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp ${XVFB_ARGS:-} 3>"$display_file" >"$OUT/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 200); do
    if [[ $(wc -l <"$display_file") -ge 1 ]]; then
      export DISPLAY=":$(head -n 1 "$display_file")"
      xdpyinfo >/dev/null 2>&1 && return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  fail "Xvfb did not start: $(cat "$OUT/xvfb.log")"
}

# start_tardix DIR [PREFIX...]: starts the program with DIR as its current
# directory, through PREFIX (e.g. setpriv ...) when given. Its standard
# output and error go to $TARDIX_LOG.
start_tardix() {
  local dir=$1
  shift
  TARDIX_LOG="$OUT/tardix.log"
  (cd "$dir" && exec "$@" "$TARDIX") >"$TARDIX_LOG" 2>&1 &
  TARDIX_PID=$!
}

# load_policies: the scheduling policy of each load thread (ps's class
# column: FF for SCHED_FIFO, TS for normal), one per line.
load_policies() {
  ps -L -o comm=,class= -p "$TARDIX_PID" | awk '$1 ~ /^tardix-load/ {print $2}'
}

# find_window CAPTION: prints the id of the program's window with exactly
# this caption, waiting up to 20 s.
find_window() {
  local id=""
  for _ in $(seq 200); do
    id=$(xdotool search --all --onlyvisible --pid "$TARDIX_PID" --name "^$(regex_quote "$1")\$" 2>/dev/null | head -n 1 || true)
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    kill -0 "$TARDIX_PID" 2>/dev/null || fail "tardix ended before showing \"$1\""
    sleep 0.1
  done
  fail "no window captioned \"$1\""
}

regex_quote() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g'; }

caption_of() { xdotool getwindowname "$1"; }

# no_window CAPTION: no visible window has exactly this caption.
no_window() { ! xdotool search --onlyvisible --name "^$(regex_quote "$1")\$" >/dev/null 2>&1; }

# wait_caption WINDOW CAPTION: waits up to 10 s for the caption.
wait_caption() {
  for _ in $(seq 100); do
    [[ "$(caption_of "$1")" == "$2" ]] && return 0
    sleep 0.1
  done
  fail "caption is \"$(caption_of "$1")\", expected \"$2\""
}

# keys_to DELAY_MS WINDOW KEY...: gives the window the input focus and types
# the keys through XTEST, as a keyboard would, with one xdotool, DELAY_MS
# after each.
keys_to() {
  local delay=$1 window=$2
  shift 2
  xdotool windowfocus --sync "$window"
  (( $# > 0 )) || return 0
  xdotool key --delay "$delay" "$@"
}

# press WINDOW KEY...: the keys 0.15 s apart (a key may open a window that
# the next one is for).
press() { keys_to 150 "$@"; }

# type_keys WINDOW KEY...: as press, but for keys that open no window: the X
# server queues them in order and the window reads them in that order, so
# they follow each other without the pause, and 0.15 s after the last one its
# effect shows.
type_keys() {
  keys_to 20 "$@"
  sleep 0.15
}

# raise_factor WINDOW PAGES: from Button1 (the focus at start), tabs to the
# track bar, moves it up PAGES page steps of 2 and tabs back to Button1.
# Tab passes the list box, which launches nothing while nothing is selected.
raise_factor() {
  local window=$1 pages=$2 keys=()
  local i
  for i in 1 2 3 4 5 6; do keys+=(Tab); done
  for ((i = 0; i < pages; i++)); do keys+=(Page_Up); done
  for i in 1 2 3 4 5 6; do keys+=(shift+Tab); done
  type_keys "$window" "${keys[@]}"
}

# wait_taller WINDOW HEIGHT: waits up to 10 s until the window is at least
# HEIGHT pixels high (the Launchbox, opened below the window's controls,
# makes it taller).
wait_taller() {
  local height _
  for _ in $(seq 100); do
    height=$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^HEIGHT=//p')
    (( height >= $2 )) && return 0
    sleep 0.05
  done
  fail "the window is $height pixels high, not $2: the Launchbox did not open"
}

# open_launchbox WINDOW: from Button1 (the focus at start), Down is seven
# Tabs on (Up is hidden): Space on it opens the Launchbox. Waits until it is
# open.
open_launchbox() {
  type_keys "$1" Tab Tab Tab Tab Tab Tab Tab space
  wait_taller "$1" 276
}

# click WINDOW X Y: a left click at X,Y relative to the window.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}

# load_ticks: processor time (clock ticks) used so far by the load threads.
load_ticks() {
  local total=0 task comm stat
  # Read with the shell's own read: a reading costs no process.
  for task in /proc/"$TARDIX_PID"/task/*; do
    comm="" stat=""
    read -r comm 2>/dev/null <"$task/comm" || true
    [[ "$comm" == tardix-load* ]] || continue
    read -r stat 2>/dev/null <"$task/stat" || true
    # Fields 14 and 15 (utime, stime) after the closing parenthesis of comm.
    stat=${stat##*) }
    set -- $stat
    total=$((total + ${12} + ${13}))
  done
  echo "$total"
}

# within SECONDS CONDITION...: waits for what must come to pass.
source "$(dirname "${BASH_SOURCE[0]}")/../support/within.sh"

# ticks_above TICKS: the load threads have used more than TICKS clock ticks.
ticks_above() { (( $(load_ticks) > $1 )); }

load_thread_count() {
  local count=0 task comm
  for task in /proc/"$TARDIX_PID"/task/*; do
    comm=""
    read -r comm 2>/dev/null <"$task/comm" || true
    [[ "$comm" == tardix-load* ]] && count=$((count + 1))
  done
  echo "$count"
}

screenshot() { import -window root "$OUT/$1.png"; }

close_window() { "$WM_CLOSE" "$1"; }

# wait_exit: waits up to 15 s for the program to end and sets EXIT_CODE.
# (Not for $(...): only this shell can wait for its child.)
wait_exit() {
  local deadline=$((SECONDS + 15))
  while kill -0 "$TARDIX_PID" 2>/dev/null && ! grep -q '^State:.*zombie' /proc/"$TARDIX_PID"/status 2>/dev/null; do
    (( SECONDS < deadline )) || fail "tardix did not end"
    sleep 0.1
  done
  EXIT_CODE=0
  wait "$TARDIX_PID" || EXIT_CODE=$?
  TARDIX_PID=""
}

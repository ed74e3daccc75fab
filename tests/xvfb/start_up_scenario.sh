#!/usr/bin/env bash
# The real program started the ways a launcher or a terminal may start it:
# without any display (one line, exit code 1, no core dump), with a display
# named that is not there, and under Xvfb with standard error, or all three
# standard streams, closed: the window still appears, and the closed
# descriptors are /dev/null rather than the display connection.
# Usage: start_up_scenario.sh TARDIX WM_CLOSE OUT
TARDIX=$1 WM_CLOSE=$2 OUT=$3
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
mkdir -p "$OUT"
workdir=$(mktemp -d)
trap 'cleanup; rm -rf "$workdir"' EXIT

# expect_refusal WHAT ENV...: runs the program with the environment changes,
# expects exit code 1 and the graphical-session line as the last line of
# standard error.
expect_refusal() {
  local what=$1 code=0
  shift
  (cd "$workdir" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" timeout 20 "$TARDIX") \
    >"$OUT/refusal.out" 2>"$OUT/refusal.err" || code=$?
  [[ $code == 1 ]] || fail "$what: exit code $code, expected 1; stderr: $(cat "$OUT/refusal.err")"
  [[ ! -s "$OUT/refusal.out" ]] || fail "$what: wrote to standard output: $(cat "$OUT/refusal.out")"
  tail -n 1 "$OUT/refusal.err" | grep -q '^tardix needs a graphical session: ' ||
    fail "$what: last line of stderr is not the graphical-session line: $(cat "$OUT/refusal.err")"
}

expect_refusal "no display at all"
[[ $(wc -l <"$OUT/refusal.err") -eq 1 ]] || fail "no display: more than one line: $(cat "$OUT/refusal.err")"
grep -qx 'tardix needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set' "$OUT/refusal.err" ||
  fail "no display: $(cat "$OUT/refusal.err")"
expect_refusal "xcb asked for without DISPLAY" QT_QPA_PLATFORM=xcb
# A display number with no server and no lock file behind it.
for unused in $(seq 150 199); do
  [[ -e /tmp/.X11-unix/X$unused || -e /tmp/.X$unused-lock ]] || break
done
expect_refusal "a display that is not there" DISPLAY=":$unused"
[[ -z "$(ls -A "$workdir")" ]] || fail "a refused start left files: $(ls -A "$workdir")"

start_xvfb

# fd_target N: where descriptor N of the running program points.
fd_target() { readlink "/proc/$TARDIX_PID/fd/$1"; }

# run_closed WHAT REDIRECTIONS...: starts the program with the given
# descriptors closed, waits for its window, checks that each closed one is
# /dev/null now, then closes the window and expects exit code 0.
run_closed() {
  local what=$1 fds=$2
  case $fds in
    2) (cd "$workdir" && exec "$TARDIX" 2>&-) >"$OUT/closed.out" & ;;
    012) (cd "$workdir" && exec "$TARDIX" <&- >&- 2>&-) & ;;
  esac
  TARDIX_PID=$!
  local window
  window=$(find_window "Tardix!!!")
  sleep 0.3
  local fd
  for fd in $(echo "$fds" | grep -o .); do
    [[ "$(fd_target "$fd")" == /dev/null ]] || fail "$what: descriptor $fd is $(fd_target "$fd"), not /dev/null"
  done
  screenshot "closed-$fds"
  close_window "$window"
  wait_exit
  [[ "$EXIT_CODE" == 0 ]] || fail "$what: exit code $EXIT_CODE"
}

run_closed "standard error closed" 2
run_closed "all standard streams closed" 012
[[ -z "$(ls -A "$workdir")" ]] || fail "closing wrote files: $(ls -A "$workdir")"
echo "start-up scenario passed; screenshots in $OUT"

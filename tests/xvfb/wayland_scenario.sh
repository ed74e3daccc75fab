#!/usr/bin/env bash
# The real program as a native Wayland client of weston's headless
# compositor (qt6-wayland): the window appears, Start and Stop switch the
# load (seen in /proc), the About box opens and closes, and closing the
# window ends the program with 0. A headless compositor has no input
# devices, so the controls are driven through the accessibility bus
# (AT-SPI, as a screen reader would), and the window is closed by the
# desktop's "Quit" on the session bus, which runs the same close as the
# close box. Skips only when the compositor cannot start.
# Usage: wayland_scenario.sh TARDIX WM_CLOSE OUT
TARDIX=$1 WM_CLOSE=$2 OUT=$3
HERE=$(dirname "${BASH_SOURCE[0]}")
source "$HERE/harness.sh"
source "$HERE/session.sh"
mkdir -p "$OUT"
workdir=$(mktemp -d)
runtime=$(mktemp -d)
chmod 700 "$runtime"
WESTON_PID="" A11Y_PID="" A11Y_CHILDREN=()
DRIVER=(/usr/bin/python3 "$HERE/atspi_driver.py")

# Every process under PID, deepest first.
descendants() {
  local child
  for child in $(pgrep -P "$1" || true); do
    descendants "$child"
    echo "$child"
  done
}

finish() {
  cleanup
  local pid
  if [[ -n "$A11Y_PID" ]]; then
    A11Y_CHILDREN+=($(descendants "$A11Y_PID"))
    kill "$A11Y_PID" 2>/dev/null || true
    for pid in "${A11Y_CHILDREN[@]}"; do kill "$pid" 2>/dev/null || true; done
  fi
  [[ -n "$WESTON_PID" ]] && kill "$WESTON_PID" 2>/dev/null || true
  stop_session
  rm -rf "$workdir" "$runtime"
}
trap finish EXIT

for tool in dbus-daemon /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || fail "$tool is missing (packages dbus, at-spi2-core)"
done
/usr/bin/python3 -c 'import dbus' 2>/dev/null || fail "python3-dbus is missing"
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
  fail "Qt's Wayland platform plugin is missing (package qt6-wayland)"

## The compositor.
if ! command -v weston >/dev/null; then
  echo "SKIP: weston is not installed, so no Wayland compositor can start"
  exit 77
fi
export XDG_RUNTIME_DIR=$runtime
socket=tardix-test-$$
weston --backend=headless-backend.so --socket="$socket" --width=1024 --height=768 --idle-time=0 \
  --log="$OUT/weston.log" >"$OUT/weston.out" 2>&1 &
WESTON_PID=$!
for _ in $(seq 100); do
  [[ -S "$runtime/$socket" ]] && break
  kill -0 "$WESTON_PID" 2>/dev/null || break
  sleep 0.1
done
if [[ ! -S "$runtime/$socket" ]]; then
  echo "SKIP: weston's headless compositor did not start:"
  cat "$OUT/weston.log" "$OUT/weston.out" 2>/dev/null | tail -n 5
  exit 77
fi

## The session: a private session bus and the accessibility bus on it.
start_session_bus
/usr/libexec/at-spi-bus-launcher >"$OUT/at-spi.log" 2>&1 &
A11Y_PID=$!
for _ in $(seq 100); do
  gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 && break
  sleep 0.1
done

## The program, natively on Wayland.
unset DISPLAY
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_tardix "$workdir"
"${DRIVER[@]}" wait-window "Tardix!!!" 30 || fail "the window did not appear on the Wayland compositor"
grep -q "libqwayland" /proc/"$TARDIX_PID"/maps || fail "the program does not use Qt's Wayland platform"
grep -q "libqxcb" /proc/"$TARDIX_PID"/maps && fail "the program went through X11"
[[ $(load_thread_count) -eq $(nproc) ]] || fail "expected one load thread per processor, found $(load_thread_count)"

# load_runtime: processor time (ns, from schedstat) used so far by the
# load threads. Finer than load_ticks: the track bar stays at 0 here (its
# handler runs on user actions only), where a running load still wakes up
# twice a cycle and a stopped one not at all.
load_runtime() {
  local total=0 task comm ns
  for task in /proc/"$TARDIX_PID"/task/*; do
    comm=$(cat "$task/comm" 2>/dev/null || true)
    [[ "$comm" == tardix-load* ]] || continue
    read -r ns _ <"$task/schedstat" 2>/dev/null || continue
    total=$((total + ns))
  done
  echo "$total"
}

## Start and Stop.
idle=$(load_runtime)
"${DRIVER[@]}" press "Tardix!!!" "push button" "Start!!!" || fail "Start!!! could not be pressed"
"${DRIVER[@]}" wait-window "Tardix!!! - Running" 10 || fail "Start!!! did not start the load"
sleep 1
busy=$(load_runtime)
(( busy > idle )) || fail "load threads used no processor time while running ($idle -> $busy ns)"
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
echo "Wayland scenario passed"

# Shell functions for scenarios that run the program as a native Wayland
# client: weston's headless compositor and the accessibility bus (AT-SPI),
# through which such scenarios drive the program, since a headless
# compositor has no input devices. Source it after harness.sh and
# session.sh; call stop_wayland_session (from the scenario's EXIT trap) to
# stop what was started, by PID.

WESTON_PID="" A11Y_PID="" A11Y_CHILDREN=()
WAYLAND_RUNTIME=""
DRIVER=(/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/atspi_driver.py")

# Every process under PID, deepest first.
descendants() {
  local child
  for child in $(pgrep -P "$1" || true); do
    descendants "$child"
    echo "$child"
  done
}

# check_wayland_tools: fails when a tool the session needs is missing;
# exits 77 when weston is, so that no compositor can start.
check_wayland_tools() {
  local tool
  for tool in dbus-daemon /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || fail "$tool is missing (packages dbus, at-spi2-core)"
  done
  /usr/bin/python3 -c 'import dbus' 2>/dev/null || fail "python3-dbus is missing"
  compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
    fail "Qt's Wayland platform plugin is missing (package qt6-wayland)"
  if ! command -v weston >/dev/null; then
    echo "SKIP: weston is not installed, so no Wayland compositor can start"
    exit 77
  fi
}

# start_weston: the headless compositor on a socket of its own in a fresh
# XDG_RUNTIME_DIR; exits 77 when it does not start.
start_weston() {
  WAYLAND_RUNTIME=$(mktemp -d)
  chmod 700 "$WAYLAND_RUNTIME"
  export XDG_RUNTIME_DIR=$WAYLAND_RUNTIME
  local socket=tardix-test-$$
  weston --backend=headless-backend.so --socket="$socket" --width=1024 --height=768 --idle-time=0 \
    --log="$OUT/weston.log" >"$OUT/weston.out" 2>&1 &
  WESTON_PID=$!
  for _ in $(seq 100); do
    [[ -S "$WAYLAND_RUNTIME/$socket" ]] && break
    kill -0 "$WESTON_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [[ ! -S "$WAYLAND_RUNTIME/$socket" ]]; then
    echo "SKIP: weston's headless compositor did not start:"
    cat "$OUT/weston.log" "$OUT/weston.out" 2>/dev/null | tail -n 5
    exit 77
  fi
  unset DISPLAY
  export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

# start_accessibility_bus: the accessibility bus, announced on the session
# bus (start that first).
start_accessibility_bus() {
  /usr/libexec/at-spi-bus-launcher >"$OUT/at-spi.log" 2>&1 &
  A11Y_PID=$!
  for _ in $(seq 100); do
    gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress \
      >/dev/null 2>&1 && break
    sleep 0.1
  done
}

stop_wayland_session() {
  local pid
  if [[ -n "$A11Y_PID" ]]; then
    A11Y_CHILDREN+=($(descendants "$A11Y_PID"))
    kill "$A11Y_PID" 2>/dev/null || true
    for pid in "${A11Y_CHILDREN[@]}"; do kill "$pid" 2>/dev/null || true; done
  fi
  [[ -n "$WESTON_PID" ]] && kill "$WESTON_PID" 2>/dev/null || true
  [[ -n "$WAYLAND_RUNTIME" ]] && rm -rf "$WAYLAND_RUNTIME"
  A11Y_PID="" WESTON_PID="" WAYLAND_RUNTIME=""
}

# load_runtime: processor time (ns, from schedstat) used so far by the
# load threads. Finer than load_ticks: the track bar stays at 0 here (its
# handler runs on user actions only), where a running load still wakes up
# twice a cycle and a stopped one not at all.
load_runtime() {
  local total=0 task comm ns
  for task in /proc/"$TARDIX_PID"/task/*; do
    comm=""
    read -r comm 2>/dev/null <"$task/comm" || true
    [[ "$comm" == tardix-load* ]] || continue
    read -r ns _ <"$task/schedstat" 2>/dev/null || continue
    total=$((total + ns))
  done
  echo "$total"
}

# runtime_above NS: the load threads have used more than NS of processor time.
runtime_above() { (( $(load_runtime) > $1 )); }

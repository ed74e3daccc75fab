# Shell functions for scenarios that need more of a desktop session than
# Xvfb: a private session bus and a window manager. Source it after
# harness.sh; call stop_session (from the scenario's EXIT trap) to stop what
# was started, by PID.

SESSION_BUS_PID=""
WM_PID=""

# start_session_bus: a private dbus-daemon for this scenario; exports
# DBUS_SESSION_BUS_ADDRESS.
start_session_bus() {
  local address_file="$OUT/session-bus.address"
  : >"$address_file"
  dbus-daemon --session --nofork --nosyslog --print-address=3 3>"$address_file" >"$OUT/session-bus.log" 2>&1 &
  SESSION_BUS_PID=$!
  for _ in $(seq 100); do
    [[ -s "$address_file" ]] && break
    kill -0 "$SESSION_BUS_PID" 2>/dev/null || fail "the session bus did not start: $(cat "$OUT/session-bus.log")"
    sleep 0.05
  done
  [[ -s "$address_file" ]] || fail "the session bus gave no address"
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$address_file")
  export DBUS_SESSION_BUS_ADDRESS
}

# start_private_session_bus: as start_session_bus, but a bus that starts no
# service of the machine's (no service folders in its configuration), so
# that nothing installed, such as a desktop portal, answers in its place;
# what the scenario needs it starts itself.
start_private_session_bus() {
  local config="$OUT/session-bus.conf" address_file="$OUT/session-bus.address"
  cat >"$config" <<'CONFIG'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONFIG
  : >"$address_file"
  dbus-daemon --config-file="$config" --nofork --nosyslog --print-address=3 3>"$address_file" \
    >"$OUT/session-bus.log" 2>&1 &
  SESSION_BUS_PID=$!
  for _ in $(seq 100); do
    [[ -s "$address_file" ]] && break
    kill -0 "$SESSION_BUS_PID" 2>/dev/null || fail "the session bus did not start: $(cat "$OUT/session-bus.log")"
    sleep 0.05
  done
  [[ -s "$address_file" ]] || fail "the session bus gave no address"
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$address_file")
  export DBUS_SESSION_BUS_ADDRESS
}

# wait_for_name NAME [SECONDS]: waits until NAME has an owner on the session
# bus; false when it has none in time.
wait_for_name() {
  local deadline=$((SECONDS + ${2:-10}))
  while (( SECONDS < deadline )); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true' && return 0
    sleep 0.1
  done
  return 1
}

# start_window_manager: openbox on $DISPLAY, waiting until it has announced
# itself (_NET_SUPPORTING_WM_CHECK on the root window).
start_window_manager() {
  openbox --sm-disable >"$OUT/openbox.log" 2>&1 &
  WM_PID=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$WM_PID" 2>/dev/null || fail "openbox did not start: $(cat "$OUT/openbox.log")"
    sleep 0.1
  done
  fail "openbox did not take the screen"
}

# active_window: the window manager's active window, as a decimal id (as
# xdotool prints them), or 0.
active_window() {
  local hex
  hex=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p')
  echo $((${hex:-0}))
}

stop_session() {
  [[ -n "$WM_PID" ]] && kill "$WM_PID" 2>/dev/null || true
  [[ -n "$SESSION_BUS_PID" ]] && kill "$SESSION_BUS_PID" 2>/dev/null || true
  WM_PID="" SESSION_BUS_PID=""
}

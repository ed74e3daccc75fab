# Shell functions that bring up a D-Bus system bus, polkitd and
# rtkit-daemon for a test, on a machine without a service manager, and take
# them down again. Source it. Services already running are used as they
# are and never stopped; only what this file started is stopped, by PID.
#
#   services_up USER  - a polkit rule lets USER use RealtimeKit; returns 77
#                       with the reason in SERVICES_SKIP_REASON when it cannot
#   services_down     - stops what services_up started, removes the rule

SERVICES_LOG=${SERVICES_LOG:-/dev/null}
SERVICES_SKIP_REASON=""
BUS_SOCKET=/run/dbus/system_bus_socket
BUS_PID_FILE=/run/dbus/pid
STARTED_BUS_PID=""
CREATED_RUN_DBUS=""
STARTED_POLKIT_PID=""
STARTED_RTKIT_PID=""
POLKIT_RULE=""

bus_answers() { busctl --system status org.freedesktop.DBus >/dev/null 2>&1; }

# has_owner NAME: the name is taken on the bus (asking does not start it).
has_owner() {
  busctl --system call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus NameHasOwner s "$1" \
    2>/dev/null | grep -q true
}

# wait_for CONDITION...: up to 10 s.
wait_for() {
  local _
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# stop_pid PID: ends a process this shell started and waits until it is gone.
stop_pid() {
  local pid=$1 _
  [[ -n "$pid" ]] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

services_up() {
  local user=$1 tool
  for tool in dbus-daemon busctl /usr/lib/polkit-1/polkitd /usr/libexec/rtkit-daemon; do
    command -v "$tool" >/dev/null || { SERVICES_SKIP_REASON="$tool is not installed (scripts/install-deps.sh test)"; return 77; }
  done
  [[ -d /etc/polkit-1/rules.d ]] || { SERVICES_SKIP_REASON="no /etc/polkit-1/rules.d for the test's polkit rule"; return 77; }

  POLKIT_RULE=/etc/polkit-1/rules.d/49-tardix-test-$$.rules
  cat >"$POLKIT_RULE" <<RULE
// Written by a Tardix test for its own user; removed when the test ends.
polkit.addRule(function(action, subject) {
  if ((action.id == "org.freedesktop.RealtimeKit1.acquire-real-time" ||
       action.id == "org.freedesktop.RealtimeKit1.acquire-high-priority") && subject.user == "$user") {
    return polkit.Result.YES;
  }
});
RULE
  chmod 644 "$POLKIT_RULE"

  if bus_answers; then
    # Someone else's bus: use it only when both services run on it (a
    # running polkitd reloads its rules when the folder changes).
    has_owner org.freedesktop.PolicyKit1 && has_owner org.freedesktop.RealtimeKit1 ||
      { SERVICES_SKIP_REASON="a system bus runs without polkitd or rtkit-daemon; the test starts those only with its own bus"; return 77; }
    sleep 1
    return 0
  fi
  if pgrep -x polkitd >/dev/null || pgrep -x rtkit-daemon >/dev/null; then
    SERVICES_SKIP_REASON="polkitd or rtkit-daemon runs without a system bus; the test does not start a second one"
    return 77
  fi

  # A pid file and socket left by an earlier bus keep a new one from starting.
  if [[ -e "$BUS_PID_FILE" ]] && kill -0 "$(cat "$BUS_PID_FILE")" 2>/dev/null; then
    SERVICES_SKIP_REASON="a dbus-daemon is alive but does not answer; the test leaves it alone"
    return 77
  fi
  [[ -d /run/dbus ]] || CREATED_RUN_DBUS=1
  mkdir -p /run/dbus
  rm -f "$BUS_PID_FILE" "$BUS_SOCKET"
  dbus-daemon --system --nofork --nosyslog >>"$SERVICES_LOG" 2>&1 &
  STARTED_BUS_PID=$!
  wait_for bus_answers || { SERVICES_SKIP_REASON="the system bus did not come up"; return 77; }

  # Started by hand, before anything asks for them, so that the bus does
  # not start them itself under PIDs this test would not know.
  /usr/lib/polkit-1/polkitd --no-debug >>"$SERVICES_LOG" 2>&1 &
  STARTED_POLKIT_PID=$!
  wait_for has_owner org.freedesktop.PolicyKit1 || { SERVICES_SKIP_REASON="polkitd did not come up"; return 77; }
  # rtkit-daemon sets its own file size limit to 0: its standard error must
  # be a pipe, or its first message kills it.
  /usr/libexec/rtkit-daemon --stderr 2> >(cat >>"$SERVICES_LOG") &
  STARTED_RTKIT_PID=$!
  wait_for has_owner org.freedesktop.RealtimeKit1 || { SERVICES_SKIP_REASON="rtkit-daemon did not come up"; return 77; }
  return 0
}

services_down() {
  stop_pid "$STARTED_RTKIT_PID"
  stop_pid "$STARTED_POLKIT_PID"
  stop_pid "$STARTED_BUS_PID"
  if [[ -n "$STARTED_BUS_PID" ]]; then
    rm -f "$BUS_PID_FILE" "$BUS_SOCKET"
    # The bus makes a folder of its own in /run/dbus.
    [[ -n "$CREATED_RUN_DBUS" ]] && rm -rf /run/dbus
  fi
  CREATED_RUN_DBUS=""
  STARTED_RTKIT_PID="" STARTED_POLKIT_PID="" STARTED_BUS_PID=""
  [[ -n "$POLKIT_RULE" ]] && rm -f "$POLKIT_RULE"
  POLKIT_RULE=""
}

# Shell functions that bring up a D-Bus system bus, polkitd and
# rtkit-daemon for a test, on a machine without a service manager, and take
# them down again. Source it. Services already running are used as they
# are and never stopped; only what this file started is stopped, by PID.
# On a bus already running, the services it starts on request are the
# bus's, as for any first caller, and stay.
#
#   services_up USER  - a polkit rule lets USER use RealtimeKit; returns 77
#                       with the reason in SERVICES_SKIP_REASON when this
#                       machine cannot have the services for the test, and 1
#                       with the reason there when a service it needs was
#                       asked for or started and did not come up
#   services_down     - stops what services_up started, removes the rule

# Whoever sources it (a test, scripts/bench.sh) needs to give it nothing.
source "$(dirname "${BASH_SOURCE[0]}")/../support/within.sh"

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

# start_by_name NAME: asks the bus to start the service that owns NAME, as
# its first caller would (on a machine with systemd the bus starts polkitd
# and rtkit-daemon on first request); waits up to 15 s for its answer.
start_by_name() {
  busctl --system --timeout=15 call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus \
    StartServiceByName su "$1" 0 >>"$SERVICES_LOG" 2>&1
}

# wait_for CONDITION...: up to 10 s.
wait_for() { within 10 "$@"; }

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
    # Someone else's bus: the services it cannot start are not the test's to
    # start beside it. A running polkitd reloads its rules when the folder
    # changes.
    local name
    for name in org.freedesktop.PolicyKit1 org.freedesktop.RealtimeKit1; do
      has_owner "$name" && continue
      if ! start_by_name "$name"; then
        SERVICES_SKIP_REASON="the system bus already running cannot start $name; the test leaves that bus alone"
        return 77
      fi
      wait_for has_owner "$name" ||
        { SERVICES_SKIP_REASON="the system bus started $name, but it took no name on the bus"; return 1; }
    done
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
  wait_for bus_answers || { SERVICES_SKIP_REASON="the system bus started by the test did not come up (log: $SERVICES_LOG)"; return 1; }

  # Started by hand, before anything asks for them, so that the bus does
  # not start them itself under PIDs this test would not know.
  /usr/lib/polkit-1/polkitd --no-debug >>"$SERVICES_LOG" 2>&1 &
  STARTED_POLKIT_PID=$!
  wait_for has_owner org.freedesktop.PolicyKit1 || { SERVICES_SKIP_REASON="polkitd started by the test did not come up (log: $SERVICES_LOG)"; return 1; }
  # rtkit-daemon sets its own file size limit to 0: its standard error must
  # be a pipe, or its first message kills it.
  /usr/libexec/rtkit-daemon --stderr 2> >(cat >>"$SERVICES_LOG") &
  STARTED_RTKIT_PID=$!
  wait_for has_owner org.freedesktop.RealtimeKit1 || { SERVICES_SKIP_REASON="rtkit-daemon started by the test did not come up (log: $SERVICES_LOG)"; return 1; }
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

#!/usr/bin/env bash
# tests/services/system_services.sh sourced alone, in a clean shell that
# has none of the harness's functions or variables, as scripts/bench.sh
# sources it:
#   functions   - every function it offers is there and does its job, with
#                 no service started
#   start-up    - the bench's path: services_up for a user of its own, the
#                 services answer, services_down stops exactly what was
#                 started and removes the rule (root; skips with 77 where
#                 the services cannot be had)
# Usage: system_services_test.sh functions|start-up
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mode=${1:-}

# in_clean_shell SCRIPT ARGUMENTS...: SCRIPT run by a bash that reads no
# start-up file and inherits nothing but PATH (and SERVICES_LOG when set),
# with the file's path as $1.
in_clean_shell() {
  local script=$1
  shift
  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin ${SERVICES_LOG:+SERVICES_LOG=$SERVICES_LOG} \
    bash --noprofile --norc -c "$script" clean-shell "$here/system_services.sh" "$@"
}

case $mode in
  functions)
    in_clean_shell '
      set -u
      cd /
      source "$1"
      no() { echo "FAIL: $*"; exit 1; }
      for function in bus_answers has_owner start_by_name wait_for stop_pid services_up services_down; do
        declare -F "$function" >/dev/null || no "$function is not defined"
      done
      wait_for true || no "wait_for true did not hold"
      flag=$(mktemp -u)
      (sleep 0.3; : >"$flag") &
      wait_for test -e "$flag" || no "wait_for did not see a condition come to pass"
      rm -f "$flag"
      began=$SECONDS
      ! within 1 false || no "within 1 false held"
      (( SECONDS - began <= 3 )) || no "within 1 false took $((SECONDS - began)) s"
      sleep 30 &
      pid=$!
      stop_pid "$pid"
      ! kill -0 "$pid" 2>/dev/null || { kill -9 "$pid"; no "stop_pid left process $pid running"; }
      stop_pid "" || no "stop_pid of no process failed"
      # Nothing started: nothing to stop, and nothing fails.
      services_down || no "services_down with nothing started failed"
      # Both ask the system bus, which may or may not run here, and answer
      # either way without waiting on it.
      if bus_answers; then
        has_owner org.freedesktop.DBus || no "the bus answers, but its own name has no owner"
      else
        ! has_owner org.freedesktop.DBus || no "no bus answers, but a name has an owner"
      fi
      ! has_owner org.tardix.no-such-name || no "a name nobody holds has an owner"
      echo PASS
    '
    ;;
  start-up)
    [[ $(id -u) -eq 0 ]] || { echo "needs root to bring up the system services and make a user"; exit 77; }
    for tool in useradd userdel busctl; do
      command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
    done
    user=tardix-services-$$
    useradd --system --no-create-home --shell /usr/sbin/nologin --user-group "$user" ||
      { echo "could not create a test user"; exit 77; }
    trap 'userdel "$user" 2>/dev/null || true; rm -f "$SERVICES_LOG"' EXIT
    SERVICES_LOG=$(mktemp)
    status=0
    in_clean_shell '
      set -u
      cd /
      source "$1"
      user=$2
      status=0
      services_up "$user" || status=$?
      if (( status == 77 )); then echo "$SERVICES_SKIP_REASON"; services_down; exit 77; fi
      no() { echo "FAIL: $*"; sed "s/^/  services: /" "$SERVICES_LOG"; services_down; exit 1; }
      (( status == 0 )) || no "services_up ended with $status: $SERVICES_SKIP_REASON"
      has_owner org.freedesktop.PolicyKit1 || no "polkitd holds no name"
      has_owner org.freedesktop.RealtimeKit1 || no "rtkit-daemon holds no name"
      limit=$(busctl --system get-property org.freedesktop.RealtimeKit1 /org/freedesktop/RealtimeKit1 \
        org.freedesktop.RealtimeKit1 MaxRealtimePriority) || no "RealtimeKit did not answer"
      [[ $limit =~ ^i\ [0-9]+$ ]] || no "RealtimeKit answered \"$limit\""
      grep -q "\"$user\"" "$POLKIT_RULE" || no "the polkit rule does not name $user"
      started=("$STARTED_BUS_PID" "$STARTED_POLKIT_PID" "$STARTED_RTKIT_PID")
      rule=$POLKIT_RULE
      services_down
      for pid in "${started[@]}"; do
        [[ -z $pid ]] || ! kill -0 "$pid" 2>/dev/null || no "process $pid, started by services_up, still runs"
      done
      [[ ! -e $rule ]] || no "the polkit rule $rule is still there"
      echo "PASS (MaxRealtimePriority: ${limit#i })"
    ' "$user" || status=$?
    exit "$status"
    ;;
  *)
    echo "usage: $0 functions|start-up" >&2
    exit 2
    ;;
esac

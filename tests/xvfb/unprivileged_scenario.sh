#!/usr/bin/env bash
# The real program run by an unprivileged user: realtime is refused, one
# line on standard error says so and how to grant it, and the load still
# runs, at normal priority. Start, stop and close work as usual.
# Usage: unprivileged_scenario.sh TARDIX WM_CLOSE OUT   (needs root to drop to nobody)
TARDIX=$1 WM_CLOSE=$2 OUT=$3
[[ $(id -u) -eq 0 ]] || { echo "needs root to run the program as another user"; exit 77; }
command -v setpriv >/dev/null || { echo "setpriv missing"; exit 77; }
# The unprivileged user must be able to reach the program and the display.
XVFB_ARGS="-ac"
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
mkdir -p "$OUT"
# Folders in /tmp, with a copy of the program: the build tree may lie where
# the unprivileged user cannot go (a clone under /root).
workdir=$(mktemp -d /tmp/tardix-unprivileged.XXXXXX)
programdir=$(mktemp -d /tmp/tardix-program.XXXXXX)
trap 'cleanup; rm -rf "$workdir" "$programdir"' EXIT
chmod 755 "$workdir" "$programdir"
cp "$TARDIX" "$programdir/tardix"
chmod 755 "$programdir/tardix"
TARDIX=$programdir/tardix
setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$TARDIX" ||
  fail "the copy of the program in $programdir is not reachable for user nobody"

start_xvfb
start_tardix "$workdir" setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all
window=$(find_window "Tardix!!!")
sleep 0.3

notices=$(grep -c "realtime scheduling refused" "$TARDIX_LOG" || true)
[[ "$notices" == 1 ]] || fail "expected one notice line, found $notices"
grep -qF 'for realtime priority, add the line "nobody - rtprio 31" to /etc/security/limits.conf and log in again' \
  "$TARDIX_LOG" || fail "the notice does not give the limits.conf line for this user"
# Without a system bus the service step is skipped
# at once, and launched programs will start at nice 19.
if ! busctl --system status org.freedesktop.DBus >/dev/null 2>&1; then
  grep -qF "realtime scheduling refused (no system bus)" "$TARDIX_LOG" ||
    fail "the notice does not say the system bus is missing"
  grep -q "(nice 19)" "$TARDIX_LOG" || fail "the notice does not mention launches at nice 19"
fi
[[ $(ps -o user= -p "$TARDIX_PID" | tr -d ' ') == nobody || $(ps -o uid= -p "$TARDIX_PID" | tr -d ' ') == 65534 ]] ||
  fail "the program does not run as the unprivileged user"

idle=$(load_ticks)
# At factor 0 the load threads hardly run; give them factor 20 first.
raise_factor "$window" 10
press "$window" space
wait_caption "$window" "Tardix!!! - Running"
within 5 ticks_above "$idle" || fail "the load did not run without realtime"
policies=$(load_policies | sort -u)
[[ "$policies" == TS ]] || fail "load threads should run at normal priority, found: $policies"
press "$window" space
wait_caption "$window" "Tardix!!!"

close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"
echo "unprivileged scenario passed"

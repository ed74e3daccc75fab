#!/usr/bin/env bash
# The real program started by an ordinary user, as from the menu, where
# realtime is refused: besides the line on standard error (which a menu
# start never shows), one desktop notification and the tray icon's tool tip
# say what the load got and the one step for more - the exact line for
# /etc/security/limits.conf with the user's name, and a new login. A Start
# and Stop afterwards add no second notification (once per start).
# The session is the scenario's own: a private session bus that any user
# may reach, with a notification recorder and a StatusNotifier tray on it.
# Usage: scheduling_notice_scenario.sh TARDIX WM_CLOSE OUT   (needs root to drop to nobody)
TARDIX=$1 WM_CLOSE=$2 OUT=$3
HERE="$(dirname "${BASH_SOURCE[0]}")"
[[ $(id -u) -eq 0 ]] || { echo "SKIP: needs root to run the program as another user"; exit 77; }
command -v setpriv >/dev/null || { echo "SKIP: setpriv missing"; exit 77; }
/usr/bin/python3 -c 'import dbus; from gi.repository import GLib' 2>/dev/null ||
  { echo "SKIP: python3-dbus or python3-gi is missing"; exit 77; }
XVFB_ARGS="-ac"
source "$HERE/harness.sh"
source "$HERE/session.sh"
mkdir -p "$OUT"
workdir=$(mktemp -d /tmp/tardix-notice.XXXXXX)
programdir=$(mktemp -d /tmp/tardix-program.XXXXXX)
RECORDER_PID=""
WATCHER_PID=""
finish() {
  cleanup
  [[ -n "$RECORDER_PID" ]] && kill "$RECORDER_PID" 2>/dev/null || true
  [[ -n "$WATCHER_PID" ]] && kill "$WATCHER_PID" 2>/dev/null || true
  stop_session
  rm -rf "$workdir" "$programdir"
}
trap finish EXIT
chmod 755 "$workdir" "$programdir"
cp "$TARDIX" "$programdir/tardix"
chmod 755 "$programdir/tardix"
TARDIX=$programdir/tardix
export XDG_CONFIG_HOME="$workdir/config"
mkdir -p "$XDG_CONFIG_HOME"
: >"$OUT/notifications.log"
: >"$OUT/tray-items.txt"

## The session bus: the scenario's own, starting nothing of the machine's,
## open to every user (the program runs as nobody, the services as root).
cat >"$OUT/session-bus.conf" <<'CONFIG'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONFIG
run_session_bus --config-file="$OUT/session-bus.conf"
/usr/bin/python3 "$HERE/notification_recorder.py" "$OUT/notifications.log" >"$OUT/recorder.out" 2>&1 &
RECORDER_PID=$!
wait_for_name org.freedesktop.Notifications || fail "the notification service did not start: $(cat "$OUT/recorder.out")"
/usr/bin/python3 "$HERE/status_notifier_watcher.py" serve "$OUT/tray-items.txt" >"$OUT/tray.out" 2>&1 &
WATCHER_PID=$!
wait_for_name org.kde.StatusNotifierWatcher || fail "the tray did not start: $(cat "$OUT/tray.out")"

start_xvfb
start_tardix "$workdir" setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all
window=$(find_window "Tardix!!!")
sleep 0.5
if ! grep -q "realtime scheduling refused" "$TARDIX_LOG"; then
  echo "SKIP: this machine gave user nobody realtime scheduling, so there is no shortfall to show"
  exit 77
fi
user=$(id -un 65534)
step="add the line \"$user - rtprio 31\" to /etc/security/limits.conf and log in again"
grep -qF "; for realtime priority, $step" "$TARDIX_LOG" || fail "the notice on standard error lacks the step"

# The notification: one, the notice's text as a sentence.
for _ in $(seq 100); do [[ -s "$OUT/notifications.log" ]] && break; sleep 0.1; done
[[ $(wc -l <"$OUT/notifications.log") == 1 ]] ||
  fail "expected one notification, got: $(cat "$OUT/notifications.log")"
notification=$(cat "$OUT/notifications.log")
[[ "$notification" == "Realtime scheduling refused ("*"), so the load runs at "*"; for realtime priority, $step" ]] ||
  fail "the notification does not say what the load got and the step: $notification"
notice=$(grep "realtime scheduling refused" "$TARDIX_LOG" | head -n 1)
[[ "tardix: r${notification#R}" == "$notice" ]] || fail "the notification and the notice differ: $notification / $notice"

# The tool tip: the state, then the same text, read from the tray item.
item=""
for _ in $(seq 100); do item=$(tail -n 1 "$OUT/tray-items.txt"); [[ -n "$item" ]] && break; sleep 0.1; done
[[ -n "$item" ]] || fail "the program showed no tray icon"
read -r service path <<<"$item"
tooltip=""
for _ in $(seq 50); do
  tooltip=$(dbus-send --session --print-reply --dest="$service" "$path" org.freedesktop.DBus.Properties.Get \
    string:org.kde.StatusNotifierItem string:ToolTip 2>&1 || true)
  grep -qF "$step" <<<"$tooltip" && break
  sleep 0.1
done
grep -qF "${notice#tardix: }" <<<"$tooltip" || fail "the tool tip lacks the notice's text: $tooltip"
grep -q "Factor [0-9]* — virtual speed .* MHz — stopped" <<<"$tooltip" || fail "the tool tip lost the state line: $tooltip"

# Once per start: a Start and a Stop (each asks for the levels again) add
# no notification.
press "$window" space
wait_caption "$window" "Tardix!!! - Running"
press "$window" space
wait_caption "$window" "Tardix!!!"
sleep 0.5
[[ $(wc -l <"$OUT/notifications.log") == 1 ]] || fail "a second notification: $(cat "$OUT/notifications.log")"

close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"
echo "scheduling notice scenario passed"

#!/usr/bin/env bash
# The real program run by unprivileged users with RealtimeKit on the system
# bus (a bus, polkitd and rtkit-daemon brought up by the test when none
# runs):
# - a user the polkit rule allows gets realtime: after Start at factor 98
#   the load threads run SCHED_RR at one level below the GUI thread, which
#   sits at the service's MaxRealtimePriority, and they use processor time;
#   one notice line says what was granted; after the service takes
#   realtime back, the next Start gets it again; after it is taken away
#   (demoted, its daemon stopped, the rule withdrawn), the next Start leaves
#   the window above every load thread, or all at normal priority with a
#   program launched from the list at nice 19, and the notice says which;
#   close ends with exit code 0.
# - a user the service refuses (no rule) gets normal scheduling at once:
#   the notice says so, and a program launched from the list runs at nice 19.
# Usage: rtkit_scenario.sh TARDIX WM_CLOSE PROBE OUT   (needs root)
TARDIX=$1 WM_CLOSE=$2 PROBE=$3 OUT=$4
source "$(dirname "${BASH_SOURCE[0]}")/test_user.sh"
need_root_and "bring up system services and create a test user" setpriv useradd userdel
chmod 755 "$workdir"
create_test_user tardix-rt

# A copy the unprivileged users can reach wherever the build tree lies (a
# fresh clone under /root is out of their reach).
cp "$TARDIX" "$workdir/tardix"
chmod 755 "$workdir/tardix"
TARDIX=$workdir/tardix
setpriv --reuid="$uid" --regid="$gid" --clear-groups test -x "$TARDIX" ||
  { echo "the program is not reachable for an unprivileged user here"; exit 77; }
services_up "$TEST_USER" || { status=$?; echo "$SERVICES_SKIP_REASON"; exit "$status"; }
as_user() { setpriv --reuid="$1" --regid="$2" --clear-groups --inh-caps=-all; }
max_priority=$(busctl --system get-property org.freedesktop.RealtimeKit1 /org/freedesktop/RealtimeKit1 \
  org.freedesktop.RealtimeKit1 MaxRealtimePriority | awk '{print $2}')
[[ "$max_priority" =~ ^[0-9]+$ ]] || fail "could not read MaxRealtimePriority"

# thread_scheduling: "TID COMM CLASS RTPRIO NICE" for each thread.
thread_scheduling() { ps -L -o tid=,comm=,class=,rtprio=,ni= -p "$TARDIX_PID"; }
overruns() { grep -c "ran too long without a pause" "$TARDIX_LOG" || true; }

# run_load WINDOW SECONDS OUTPUT: Start, let the load run, record every
# thread's scheduling in OUTPUT, Stop. A load thread that the kernel finds
# past its realtime runtime limit falls back to normal scheduling by design,
# and the next Start asks for its level again. The kernel counts that
# runtime in scheduler ticks while the thread runs: on a virtual machine
# whose host is busy, one cycle of a few milliseconds' computing has been
# traced running 100-200 ms by that count, without a system call. Such a
# run is repeated, up to three times, so that the checks below see the
# levels a Start obtains; the program must survive every overrun.
run_load() {
  local window=$1 seconds=$2 output=$3 attempt before
  for attempt in 1 2 3; do
    before=$(overruns)
    press "$window" space
    wait_caption "$window" "Tardix!!! - Running"
    sleep "$seconds"
    thread_scheduling >"$output"
    press "$window" space
    wait_caption "$window" "Tardix!!!"
    (( $(overruns) == before )) && return 0
    echo "run $attempt: a thread passed its realtime runtime limit; Start again" >&2
  done
}

## A user the service grants realtime. Its launch list holds the probe,
## launched once the service is taken away.
mkdir -p "$workdir/apps"
probe="$workdir/apps/probe"
cp "$PROBE" "$probe"
chmod 755 "$workdir/apps" "$probe"
chmod 777 "$workdir"
printf 'Probe\r\n%s\r\n30\r\n' "$probe" >"$workdir/tardix.ini"
chmod 644 "$workdir/tardix.ini"
export LAUNCH_PROBE_RECORD="$workdir/record" LAUNCH_PROBE_UNTIL="$workdir/release"
start_xvfb
# The test user's own settings folder (none there): root's, which HOME
# still names, is closed to it.
export XDG_CONFIG_HOME="$workdir/config"
start_tardix "$workdir" setpriv --reuid="$uid" --regid="$gid" --clear-groups --inh-caps=-all
window=$(find_window "Tardix!!!")
sleep 0.3
grep -q "realtime scheduling granted by RealtimeKit" "$TARDIX_LOG" || fail "no notice of the RealtimeKit grant"
# (The test user has no session bus: the line saying so is not a notice.)
[[ $(grep "^tardix: " "$TARDIX_LOG" | grep -vc "cannot tell whether Tardix already runs") == 1 ]] ||
  fail "expected one notice line"
idle=$(load_ticks)
raise_factor "$window" 49
run_load "$window" 1.5 "$OUT/granted_threads.txt"
busy=$(load_ticks)
screenshot granted_stopped
(( busy > idle )) || fail "the realtime load used no processor time ($idle -> $busy ticks)"
read -r _ _ gui_class gui_priority _ < <(awk -v pid="$TARDIX_PID" '$1 == pid' "$OUT/granted_threads.txt")
[[ "$gui_class" == RR && "$gui_priority" == "$max_priority" ]] ||
  fail "GUI thread: $gui_class $gui_priority, expected RR $max_priority"
load_lines=$(awk '$2 ~ /^tardix-load/' "$OUT/granted_threads.txt")
[[ -n "$load_lines" ]] || fail "no load threads"
while read -r _ comm class priority _; do
  [[ "$class" == RR ]] || fail "$comm runs $class, expected RR"
  (( priority > 0 && priority < gui_priority )) || fail "$comm at priority $priority, the GUI at $gui_priority"
  [[ "$priority" == "$(echo "$load_lines" | awk 'NR == 1 {print $4}')" ]] || fail "load threads at different levels"
done <<<"$load_lines"
# A demotion without notice, as the service's watchdog does it: the next
# Start asks again and the load runs realtime once more.
busctl --system call org.freedesktop.RealtimeKit1 /org/freedesktop/RealtimeKit1 org.freedesktop.RealtimeKit1 \
  ResetKnown || fail "could not make the service demote its clients"
for _ in $(seq 50); do [[ "$(load_policies | sort -u)" == TS ]] && break; sleep 0.1; done
demoted=$(load_policies | sort -u)
[[ "$demoted" == TS ]] || fail "after the service's reset the load threads run $demoted"
run_load "$window" 0.5 "$OUT/restored_threads.txt"
restored=$(awk '$2 ~ /^tardix-load/ {print $3}' "$OUT/restored_threads.txt" | sort -u)
[[ "$restored" == RR ]] || fail "the Start after a demotion did not get realtime back: $restored"

# launch_probe WINDOW: launches the list's probe (the Launchbox opened with
# Down, seven Tabs from Button1, the entry clicked and entered again), and
# prints the nice level it runs at; the launch then ends.
launch_probe() {
  local window=$1 probe_pid probe_nice
  rm -f "$workdir/record" "$workdir/release"
  open_launchbox "$window"
  click "$window" 200 275
  press "$window" space Tab shift+Tab
  wait_caption "$window" "Tardix!!! - Running"
  for _ in $(seq 100); do [[ -e "$workdir/record" ]] && break; sleep 0.1; done
  [[ -e "$workdir/record" ]] || fail "the probe did not start"
  probe_pid=$(sed -n 's/^pid=//p' "$workdir/record")
  probe_nice=$(ps -o ni= -p "$probe_pid" | tr -d ' ')
  touch "$workdir/release"
  wait_caption "$window" "Tardix!!!"
  echo "$probe_nice"
}

# rank CLASS RTPRIO NICE: realtime above every nice level, a lower nice
# level above a higher one.
rank() { if [[ $1 == RR || $1 == FF ]]; then echo $((1000 + $2)); else echo $((-$3)); fi; }

# The service taken away: every thread demoted, the scenario's own
# rtkit-daemon stopped, the user's polkit rule withdrawn (a daemon the bus
# starts again for the next request refuses). At the next Start the window
# thread must run above every load thread, or all at normal priority with a
# launched program at nice 19, and the notice must say which.
if [[ -n "$STARTED_RTKIT_PID" && -n "$POLKIT_RULE" ]]; then
  busctl --system call org.freedesktop.RealtimeKit1 /org/freedesktop/RealtimeKit1 org.freedesktop.RealtimeKit1 \
    ResetKnown || fail "could not make the service demote its clients"
  stop_pid "$STARTED_RTKIT_PID"
  STARTED_RTKIT_PID=""
  rm -f "$POLKIT_RULE"
  sleep 1
  notices_before=$(grep -c "^tardix: " "$TARDIX_LOG" || true)
  run_load "$window" 0.5 "$OUT/gone_threads.txt"
  read -r _ _ gui_class gui_rtprio gui_nice < <(awk -v pid="$TARDIX_PID" '$1 == pid' "$OUT/gone_threads.txt")
  load_levels=$(awk '$2 ~ /^tardix-load/ {print $3, $4, $5}' "$OUT/gone_threads.txt" | sort -u)
  [[ $(wc -l <<<"$load_levels") == 1 ]] || fail "with the service gone the load threads run at different levels: $load_levels"
  read -r load_class load_rtprio load_nice <<<"$load_levels"
  gone_notice=$(grep "^tardix: " "$TARDIX_LOG" | tail -n +$((notices_before + 1)) | grep -v "ran too long" || true)
  if [[ "$gui_class $gui_nice $load_class $load_nice" == "TS 0 TS 0" ]]; then
    grep -q "the load runs at normal priority.*nice 19" <<<"$gone_notice" ||
      fail "all threads normal, but the notice says: $gone_notice"
    probe_nice=$(launch_probe "$window")
    [[ "$probe_nice" == 19 ]] || fail "all threads normal, but the launched program runs at nice $probe_nice"
    echo "service gone: every thread normal, the notice says so, a launch at nice 19"
  else
    (( $(rank "$gui_class" "$gui_rtprio" "$gui_nice") > $(rank "$load_class" "$load_rtprio" "$load_nice") )) ||
      fail "with the service gone the window ($gui_class $gui_rtprio $gui_nice) is not above the load ($load_levels)"
    echo "service gone: window $gui_class $gui_rtprio $gui_nice above the load $load_levels; notice: $gone_notice"
  fi
  # A daemon the bus started for those requests is stopped by its PID, and
  # the scenario's own started again for the refused user below.
  activated=$(busctl --system call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus \
    GetConnectionUnixProcessID s org.freedesktop.RealtimeKit1 2>/dev/null | awk '{print $2}')
  [[ -n "$activated" ]] && stop_pid "$activated"
  wait_for bash -c '! pgrep -x rtkit-daemon >/dev/null' || fail "an rtkit-daemon did not end"
  /usr/libexec/rtkit-daemon --stderr 2> >(cat >>"$SERVICES_LOG") &
  STARTED_RTKIT_PID=$!
  wait_for has_owner org.freedesktop.RealtimeKit1 || fail "rtkit-daemon did not come up again"
else
  echo "the system's own services are in use: the scenario does not take RealtimeKit away"
fi
close_window "$window"
wait_exit
cp "$TARDIX_LOG" "$OUT/granted.log"
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE after the realtime run"
echo "granted: GUI RR $gui_priority, load $(echo "$load_lines" | awk '{print $3, $4}' | sort -u | tr '\n' ' ')"

## A user the service refuses: nobody has no polkit rule.
rm -f "$workdir/record" "$workdir/release"
started=$SECONDS
start_tardix "$workdir" setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all
window=$(find_window "Tardix!!!")
(( SECONDS - started < 10 )) || fail "start-up took $((SECONDS - started)) s with the service refusing"
sleep 0.3
grep -q "realtime scheduling refused (refused by the system's policy" "$TARDIX_LOG" ||
  fail "the notice does not say the service refused"
grep -q "launch list start at the lowest priority (nice 19)" "$TARDIX_LOG" || fail "the notice does not mention nice 19"
# Open the Launchbox, select the entry in the list and enter it again: the
# launch.
open_launchbox "$window"
click "$window" 200 275
press "$window" space Tab shift+Tab
wait_caption "$window" "Tardix!!! - Running"
for _ in $(seq 100); do [[ -e "$workdir/record" ]] && break; sleep 0.1; done
[[ -e "$workdir/record" ]] || fail "the probe did not start"
probe_pid=$(sed -n 's/^pid=//p' "$workdir/record")
probe_nice=$(ps -o ni= -p "$probe_pid" | tr -d ' ')
policies=$(load_policies | sort -u)
screenshot refused_launched
touch "$workdir/release"
wait_caption "$window" "Tardix!!!"
[[ "$probe_nice" == 19 ]] || fail "the launched program runs at nice $probe_nice, expected 19"
[[ "$policies" == TS ]] || fail "refused load threads should run at normal priority, found: $policies"
close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE after the refused run"
echo "RealtimeKit scenario passed"

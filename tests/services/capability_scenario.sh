#!/usr/bin/env bash
# The real program given cap_sys_nice as a file capability (setcap), run by
# an unprivileged user who names a style plugin of their own with
# QT_PLUGIN_PATH and QT_STYLE_OVERRIDE:
# - the plugin loads into an unprivileged copy (so the test can see it
#   load at all), and into the copy with the capability it loads, if at
#   all, only after every capability is gone: it never reports a non-zero
#   CapEff;
# - the window says in one line that it dropped its capabilities; its own
#   sets read 0 in /proc, and /proc shows it as the user's (RealtimeKit
#   checks that);
# - at factor 98 the window stays above the load in whatever outcome the
#   scheduling has (RealtimeKit when this test can bring the services up,
#   nothing otherwise, with launches at nice 19 then); close ends with 0;
# - a program launched from the list by the copy with the capability gets
#   the environment the window was started with: TMPDIR, LD_LIBRARY_PATH,
#   TZDIR and LD_PRELOAD, which the C library removes from the window's own
#   in secure-execution mode.
# Usage: capability_scenario.sh TARDIX WM_CLOSE STYLE_PLUGIN OUT   (needs root)
TARDIX=$1 WM_CLOSE=$2 STYLE_PLUGIN=$3 OUT=$4
source "$(dirname "${BASH_SOURCE[0]}")/test_user.sh"
need_root_and "give a file a capability and create a test user" setpriv setcap useradd userdel
chmod 755 "$workdir"
create_test_user tardix-cap
as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups --inh-caps=-all)

cp "$TARDIX" "$workdir/tardix-plain"
cp "$TARDIX" "$workdir/tardix"
chmod 755 "$workdir/tardix-plain" "$workdir/tardix"
setcap cap_sys_nice+ep "$workdir/tardix" 2>"$OUT/setcap.log" ||
  { echo "setcap was refused here: $(cat "$OUT/setcap.log")"; exit 77; }
if findmnt -n -o OPTIONS --target "$workdir" 2>/dev/null | tr ',' '\n' | grep -qx nosuid; then
  echo "$workdir lies on a nosuid mount, where file capabilities do not apply"
  exit 77
fi
"${as_user[@]}" test -x "$workdir/tardix" || { echo "the program is not reachable for an unprivileged user here"; exit 77; }
# The launched program writes its environment beside itself.
mkdir -p "$workdir/apps"
cat >"$workdir/apps/report-environment" <<'SCRIPT'
#!/bin/sh
env >"$(dirname "$0")/launched-env.txt"
SCRIPT
chmod 777 "$workdir/apps"
chmod 755 "$workdir/apps/report-environment"
printf 'Report\r\n%s\r\n30\r\n' "$workdir/apps/report-environment" >"$workdir/tardix.ini"
chmod 644 "$workdir/tardix.ini"
user_environment=(TMPDIR="$workdir/user-tmp" LD_LIBRARY_PATH="$workdir/user-lib" TZDIR="$workdir/user-zones"
  LD_PRELOAD=)
mkdir -p "$workdir/plugins/styles"
cp "$STYLE_PLUGIN" "$workdir/plugins/styles/"
chmod -R a+rX "$workdir/plugins"
report=$workdir/style-report
if services_up "$TEST_USER"; then
  with_services=yes
else
  with_services=no
  echo "without RealtimeKit: $SERVICES_SKIP_REASON"
fi

export QT_PLUGIN_PATH=$workdir/plugins QT_STYLE_OVERRIDE=tardixprobe TARDIX_STYLE_PROBE_REPORT=$report
start_xvfb

## The plugin reaches an ordinary copy: the attack's way in works here.
install -m 666 /dev/null "$report"
TARDIX=$workdir/tardix-plain
start_tardix "$workdir" "${as_user[@]}"
window=$(find_window "Tardix!!!")
grep -q "^when: loaded" "$report" || fail "the style plugin did not load into the ordinary copy; the test shows nothing"
close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE of the ordinary copy"

## The copy with the capability.
install -m 666 /dev/null "$report"
TARDIX=$workdir/tardix
start_tardix "$workdir" "${as_user[@]}" env "${user_environment[@]}"
window=$(find_window "Tardix!!!")
cp "$report" "$OUT/style-report.txt"
if grep -q "^when: " "$report"; then
  nonzero=$(awk '$1 == "CapEff:" && $2 !~ /^0+$/' "$report")
  [[ -z "$nonzero" ]] || fail "the plugin ran with a capability: $nonzero"
  awk '$1 == "Uid:" {print $2}' "$report" | grep -qvx "$uid" && fail "the plugin ran as another user"
  echo "the plugin loaded after the capabilities were dropped"
else
  echo "the plugin was not loaded"
fi
[[ $(grep -c "capabilities dropped" "$TARDIX_LOG") == 1 ]] || fail "no single line saying the capabilities were dropped"
for set in CapEff CapPrm CapAmb CapInh; do
  value=$(awk -v set="$set:" '$1 == set {print $2}' /proc/"$TARDIX_PID"/status)
  [[ "$value" =~ ^0+$ ]] || fail "the window's $set is $value"
done
[[ $(stat -c %u /proc/"$TARDIX_PID") == "$uid" ]] || fail "/proc shows the window as user $(stat -c %u /proc/"$TARDIX_PID")"

# Start at factor 98: the GUI thread against every load thread.
raise_factor "$window" 49
press "$window" space
wait_caption "$window" "Tardix!!! - Running"
sleep 1
ps -L -o tid=,comm=,class=,rtprio=,ni= -p "$TARDIX_PID" >"$OUT/threads.txt"
press "$window" space
wait_caption "$window" "Tardix!!!"
read -r _ _ gui_class gui_priority gui_nice < <(awk -v pid="$TARDIX_PID" '$1 == pid' "$OUT/threads.txt")
load_lines=$(awk '$2 ~ /^tardix-load/' "$OUT/threads.txt")
[[ -n "$load_lines" ]] || fail "no load threads"
while read -r _ comm class priority nice; do
  if [[ "$gui_class" == FF || "$gui_class" == RR ]]; then
    [[ "$class" == TS ]] || (( priority < gui_priority )) ||
      fail "$comm at $class $priority, the window at $gui_class $gui_priority"
  else
    [[ "$class" == TS ]] || fail "$comm at $class $priority above the window at $gui_class"
    if (( nice == gui_nice )); then
      grep -q "(nice 19)" "$TARDIX_LOG" || fail "window and load at nice $nice, but launches are not said to run at nice 19"
    else
      (( gui_nice < nice )) || fail "$comm at nice $nice, the window at nice $gui_nice"
    fi
  fi
done <<<"$load_lines"

# Launch the list's program: open the Launchbox, select the entry and enter
# it again.
open_launchbox "$window"
click "$window" 200 275
press "$window" space Tab shift+Tab
for _ in $(seq 100); do [[ -s "$workdir/apps/launched-env.txt" ]] && break; sleep 0.1; done
[[ -s "$workdir/apps/launched-env.txt" ]] || fail "the launched program did not start"
cp "$workdir/apps/launched-env.txt" "$OUT/launched-env.txt"
for variable in "${user_environment[@]}"; do
  grep -qxF "$variable" "$workdir/apps/launched-env.txt" ||
    fail "the launched program did not get $variable; it got: $(grep -E '^(TMPDIR|LD_|TZDIR)' "$workdir/apps/launched-env.txt" | tr '\n' ' ')"
done
wait_caption "$window" "Tardix!!!"
close_window "$window"
wait_exit
cp "$TARDIX_LOG" "$OUT/tardix-with-capability.log"
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE of the copy with the capability"
echo "with the capability (RealtimeKit: $with_services): window $gui_class ${gui_priority} nice $gui_nice," \
  "load $(echo "$load_lines" | awk '{print $3, $4, $5}' | sort -u | tr '\n' ' ')"
echo "the launched program got the window's starting environment (${user_environment[*]})"
echo "capability scenario passed"

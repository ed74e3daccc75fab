#!/usr/bin/env bash
# tardix-run next to another load: started while the window's load runs, it
# says in one line that the loads add up and still runs its command with
# the command's exit status; started while the window's load is stopped, it
# says nothing of it. The same next to another tardix-run's load.
# Usage: loads_add_up_scenario.sh TARDIX WM_CLOSE TARDIX_RUN OUT
TARDIX=$1 WM_CLOSE=$2 TARDIX_RUN=$3 OUT=$4
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
mkdir -p "$OUT"
workdir=$(mktemp -d)
OTHER_RUN_PID=""
trap '[[ -z "$OTHER_RUN_PID" ]] || kill "$OTHER_RUN_PID" 2>/dev/null || true; cleanup; rm -rf "$workdir"' EXIT
export DBUS_SESSION_BUS_ADDRESS="unix:path=$workdir/no-bus"

# run_beside LOG: a short tardix-run whose command ends with 7.
run_beside() {
  local code=0
  "$TARDIX_RUN" -f 5 -- sh -c 'exit 7' 2>"$1" || code=$?
  [[ $code == 7 ]] || fail "tardix-run gave $code, not its command's 7: $(cat "$1")"
}

start_xvfb
start_tardix "$workdir"
window=$(find_window "Tardix!!!")
sleep 0.5

## The window's load stopped: nothing to say.
run_beside "$OUT/beside-stopped.err"
grep -q "loads add up" "$OUT/beside-stopped.err" && fail "a stopped load was taken for a running one"

## The window's load running: one line naming it.
raise_factor "$window" 10
press "$window" space
wait_caption "$window" "Tardix!!! - Running"
run_beside "$OUT/beside-running.err"
grep -qx "tardix-run: another load is running (tardix, process $TARDIX_PID); the loads add up, so the machine is slowed down more than -f alone says" \
  "$OUT/beside-running.err" || fail "no line about the running load: $(cat "$OUT/beside-running.err")"
[[ $(grep -c "loads add up" "$OUT/beside-running.err") == 1 ]] || fail "more than one line about it"
press "$window" space
wait_caption "$window" "Tardix!!!"
close_window "$window"
wait_exit
[[ $EXIT_CODE == 0 ]] || fail "exit code $EXIT_CODE"

## Another tardix-run's load.
"$TARDIX_RUN" -f 10 --for=5 2>"$OUT/other-run.err" &
OTHER_RUN_PID=$!
sleep 0.5
run_beside "$OUT/beside-run.err"
grep -qx "tardix-run: another load is running (tardix-run, process $OTHER_RUN_PID); the loads add up, so the machine is slowed down more than -f alone says" \
  "$OUT/beside-run.err" || fail "no line about the other tardix-run: $(cat "$OUT/beside-run.err")"
kill "$OTHER_RUN_PID"
wait "$OTHER_RUN_PID" 2>/dev/null || true
OTHER_RUN_PID=""
echo "loads add up scenario passed"

#!/usr/bin/env bash
# The real program in a real window with a pending-signal limit of 0 (set
# for the program alone with prlimit), so the kernel refuses every suspend
# signal: Stop cannot halt the load, and the window must go on showing it
# running rather than claim it stopped. Closing still ends the program.
# Usage: refused_stop_scenario.sh TARDIX WM_CLOSE OUT
TARDIX=$1 WM_CLOSE=$2 OUT=$3
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
mkdir -p "$OUT"
workdir=$(mktemp -d)

command -v prlimit >/dev/null || { echo "SKIP: prlimit (util-linux) not installed"; exit 77; }
start_xvfb
start_tardix "$workdir" prlimit --sigpending=0
window=$(find_window "Tardix!!!")
sleep 0.5

raise_factor "$window" 10
press "$window" space
wait_caption "$window" "Tardix!!! - Running"

# Stop: every request is refused until the limit of half a second passes.
press "$window" space
sleep 1.5
[[ "$(caption_of "$window")" == "Tardix!!! - Running" ]] ||
  fail "caption \"$(caption_of "$window")\" after a Stop that could not halt the load"
before=$(load_ticks)
within 5 ticks_above "$before" || fail "the load threads did not run on ($before -> $(load_ticks) ticks)"
screenshot refused-stop

close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"
rm -rf "$workdir"
echo "refused stop scenario passed; screenshots in $OUT"

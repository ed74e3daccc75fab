#!/usr/bin/env bash
# The real program with real mouse input in the Launchbox's list, under a
# German C-library locale: clicks and a double-click in the empty part below
# the entry keep the selection, so the double-click and Launch launch it;
# Properties opens the dialog for it, whose frame offers system menu,
# minimise and maximise boxes. Screenshots (the speed texts with a decimal
# comma) go to OUT for a reviewer.
# Usage: list_click_scenario.sh TARDIX WM_CLOSE PROBE OUT
TARDIX=$1 WM_CLOSE=$2 PROBE=$3 OUT=$4
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
mkdir -p "$OUT"
workdir=$(mktemp -d)
trap 'cleanup; rm -rf "$workdir"' EXIT

# de_DE.UTF-8 compiled into the scratch folder (localedef(1)), as on a
# German desktop: ',' is the C library's decimal point.
mkdir "$workdir/locales"
localedef -i de_DE -f UTF-8 "$workdir/locales/de_DE.UTF-8" >"$OUT/localedef.log" 2>&1 || true
if [[ ! -e "$workdir/locales/de_DE.UTF-8/LC_NUMERIC" ]]; then
  echo "SKIP: localedef could not compile de_DE.UTF-8 (locales package missing?)"
  exit 77
fi
export LOCPATH="$workdir/locales" LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8

mkdir -p "$workdir/apps"
probe="$workdir/apps/probe"
cp "$PROBE" "$probe"
# One entry at a low factor: the load may run at realtime priority. The
# probe lives a second and a half, then the launch ends by itself.
mkdir "$workdir/run"
printf 'Probe\r\n%s\r\n10\r\n' "$probe" >"$workdir/run/tardix.ini"
export LAUNCH_PROBE_LOG="$workdir/launches" LAUNCH_PROBE_HOLD_MS=1500

launches() { [[ -e "$workdir/launches" ]] && wc -l <"$workdir/launches" || echo 0; }

# expect_no_launch WHAT: the caption stays and the probe does not start.
expect_no_launch() {
  local before
  before=$(launches)
  sleep 0.6
  [[ "$(caption_of "$window")" == "Tardix!!!" ]] || fail "$1 launched"
  [[ $(launches) -eq $before ]] || fail "$1 started the probe"
}

# expect_launch WHAT: a launch runs and ends, and the probe ran once more.
expect_launch() {
  local before=$1 what=$2
  for _ in $(seq 50); do
    (( $(launches) > before )) && break
    sleep 0.1
  done
  (( $(launches) == before + 1 )) || fail "$what launched nothing"
  wait_caption "$window" "Tardix!!!"
  sleep 0.3
}

start_xvfb
start_tardix "$workdir/run"
window=$(find_window "Tardix!!!")
sleep 0.5

open_launchbox "$window"
sleep 0.3
screenshot german-speed-texts
# The client area is 522 x 282 under the menu bar.
height=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
menu=$((height - 282))
(( menu >= 0 && menu < 60 )) || fail "unexpected window height $height"
item_y=$((menu + 160 + 6))      # the entry, first row of the list
empty_y=$((menu + 160 + 90))    # well below it, still inside the list
launch_y=$((menu + 256 + 12))
properties_y=$((menu + 224 + 12))

# A click on the entry brings the focus into the list before the entry is
# selected: that entering launches nothing.
click "$window" 100 "$item_y"
expect_no_launch "clicking the entry"
click "$window" 100 "$empty_y"
expect_no_launch "a click below the entry"

# A real double-click in the empty part (press, release, press, release).
before=$(launches)
xdotool mousemove --window "$window" 100 "$empty_y" click --repeat 2 --delay 80 1
expect_launch "$before" "a double-click in the empty part"

# After the launch the focus is back in the list: a click below the entry,
# then Launch, which must still find the entry selected.
click "$window" 100 "$empty_y"
expect_no_launch "a click below the entry after a launch"
before=$(launches)
click "$window" 480 "$launch_y"
expect_launch "$before" "Launch after a click below the entry"

# Properties opens the dialog for the selected entry.
click "$window" 480 "$properties_y"
dialog=$(find_window "Properties")
sleep 0.3
screenshot properties-dialog
# _MOTIF_WM_HINTS: flags, functions, decorations (Motif's MwmUtil.h: the
# functions minimise 0x8 and maximise 0x10, the decorations menu 0x10,
# minimise 0x20 and maximise 0x40).
hints=$(xprop -id "$dialog" _MOTIF_WM_HINTS)
echo "$hints" >"$OUT/properties-motif-hints.txt"
read -r functions decorations < <(echo "$hints" | sed -n 's/.*= *[^,]*, *\([^,]*\), *\([^,]*\),.*/\1 \2/p')
[[ -n "$functions" ]] || fail "no _MOTIF_WM_HINTS on the dialog: $hints"
(( (functions & 0x18) == 0x18 )) || fail "the dialog cannot be minimised and maximised: $hints"
(( (decorations & 0x70) == 0x70 )) || fail "the dialog lacks system menu, minimise or maximise box: $hints"
press "$dialog" Escape
within 5 no_window "Properties" || fail "the dialog stayed open after Esc"

close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"
echo "list click scenario passed; screenshots in $OUT"

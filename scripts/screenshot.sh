#!/usr/bin/env bash
# Makes the README's picture of the main window, docs/images/tardix-window.png,
# under a private Xvfb with openbox, so that it can be made again after the
# window changes:
#   scripts/screenshot.sh [tardix program] [picture]
# The program defaults to build/app/tardix (scripts/run.sh builds it). It
# runs with a scratch home and no session bus, so it reads none of your
# files and raises no Tardix already running; the track bar is moved to
# factor 50 (a press on its handle, then Page Up) and the load is never
# started. Everything started here is stopped by its PID.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:-$top/build/app/tardix}
picture=${2:-$top/docs/images/tardix-window.png}
for tool in Xvfb openbox xdotool import xprop; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing (scripts/install-deps.sh test)" >&2; exit 2; }
done
[[ -x "$program" ]] || { echo "screenshot.sh: no program at $program (build it with scripts/run.sh)" >&2; exit 2; }

scratch=$(mktemp -d /tmp/tardix-screenshot-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [[ -s "$scratch/display" ]] && break
  sleep 0.05
done
[[ -s "$scratch/display" ]] || { echo "screenshot.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$scratch/display")"

openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

mkdir -p "$scratch/home"
env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
  XDG_CACHE_HOME="$scratch/home/.cache" QT_QPA_PLATFORM=xcb "$program" >"$scratch/tardix.log" 2>&1 &
pids+=($!)
window=$(xdotool search --sync --onlyvisible --name '^Tardix!!!$' | head -n 1)
# The clock is measured for a second at start-up; the labels follow it.
sleep 2
xdotool windowactivate --sync "$window"
# A press on the track bar's handle (left end, at factor 0) gives it the
# focus without moving it; Page Up then moves it by its page step, 2.
xdotool mousemove --window "$window" 16 126 click 1
for _ in $(seq 25); do xdotool key --window "$window" Page_Up; done
xdotool mousemove --window "$window" 300 60
sleep 0.5
import -frame -window "$window" "$scratch/picture.png"
mkdir -p "$(dirname "$picture")"
mv "$scratch/picture.png" "$picture"
echo "$picture"

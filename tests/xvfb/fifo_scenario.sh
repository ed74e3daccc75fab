#!/usr/bin/env bash
# The real program with a FIFO where "tardix.ini" should be, under Xvfb.
# At start: the error box "Cannot open file tardix.ini." comes up, without
# the program ever waiting in open() for the FIFO's other end, and after it
# the main window. At a save: a FIFO put in the file's place after start-up
# makes Properties -> OK show "Cannot create file tardix.ini." at once, the
# window stays usable, and the FIFO is left as it was. Nothing ever opens
# the FIFO's other end, so a program that waited for it would hang here.
# Then a FIFO, and a link to one, as the shortcuts' settings file: the
# window comes up with one line on standard error and the default keys.
# Screenshots go to OUT for a reviewer.
# Usage: fifo_scenario.sh TARDIX WM_CLOSE OUT
TARDIX=$1 WM_CLOSE=$2 OUT=$3
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
mkdir -p "$OUT"
workdir=$(mktemp -d)
trap 'cleanup; rm -rf "$workdir"' EXIT

# in_fifo_open: a thread of the program waits in open() for the FIFO's other
# end (its wchan in proc(5) is the kernel's wait_for_partner).
in_fifo_open() {
  local task
  for task in /proc/"$TARDIX_PID"/task/*; do
    [[ "$(cat "$task/wchan" 2>/dev/null)" == wait_for_partner ]] && return 0
  done
  return 1
}

# wait_window CAPTION: prints the id of the window with that caption once it
# shows. Nothing opens the FIFO's other end, so a program seen waiting in
# open() for it would hang there: that fails at once, however slowly the
# program runs otherwise (a sanitizer build, a busy machine).
wait_window() {
  local caption=$1 id
  for _ in $(seq 300); do
    id=$(xdotool search --all --onlyvisible --pid "$TARDIX_PID" --name "^$(regex_quote "$caption")\$" 2>/dev/null |
      head -n 1 || true)
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    in_fifo_open && fail "waiting for \"$caption\", the program waits in open() for the FIFO's other end"
    kill -0 "$TARDIX_PID" 2>/dev/null || fail "tardix ended before showing \"$caption\""
    sleep 0.1
  done
  fail "no window captioned \"$caption\" after 30 s"
}

start_xvfb

# --- A FIFO at start-up. ---
mkfifo "$workdir/tardix.ini"
start_tardix "$workdir"
box=$(wait_window "TARDIX!!!!!")
sleep 0.3
screenshot start-error-box
press "$box" Return
window=$(wait_window "Tardix!!!")
sleep 0.3
screenshot start-main-window
[[ -p "$workdir/tardix.ini" ]] || fail "the FIFO is gone after start-up"
close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE after the start with a FIFO"

# --- A FIFO in the file's place before a save. ---
rm "$workdir/tardix.ini"
printf 'Editor\r\n/usr/bin/ed\r\n30\r\n' >"$workdir/tardix.ini"
start_tardix "$workdir"
window=$(wait_window "Tardix!!!")
sleep 0.5
rm "$workdir/tardix.ini"
mkfifo "$workdir/tardix.ini"

open_launchbox "$window"
# Focus into the empty part of the list (nothing selected: no launch),
# Space selects the entry, Tab leaves it for the track bar. From there Tab
# passes Button1, Up, Add and Remove to Properties (Down is hidden now).
click "$window" 200 275
press "$window" space Tab Tab Tab Tab Tab Tab space
dialog=$(wait_window "Properties")
sleep 0.3
screenshot save-properties
# Enter in the name field presses OK, which saves.
press "$dialog" Return
box=$(wait_window "TARDIX!!!!!")
sleep 0.3
screenshot save-error-box
press "$box" Return
sleep 0.3
[[ -p "$workdir/tardix.ini" ]] || fail "the FIFO was replaced by the save"
[[ "$(caption_of "$window")" == "Tardix!!!" ]] || fail "caption is \"$(caption_of "$window")\""
screenshot save-after
ls -A "$workdir" >"$OUT/folder-after-save.txt"
[[ "$(ls -A "$workdir")" == "tardix.ini" ]] || fail "files left beside the FIFO: $(ls -A "$workdir" | tr '\n' ' ')"

close_window "$window"
wait_exit
[[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE"

# --- A FIFO, or a link to one, where the shortcuts' settings file should
# be: the window comes up, standard error says the file cannot be read and
# the default keys are used, and the FIFO stays. ---
export XDG_CONFIG_HOME="$workdir/config"
settings="$XDG_CONFIG_HOME/tardix/shortcuts.ini"
mkdir -p "$XDG_CONFIG_HOME/tardix"
rm "$workdir/tardix.ini"
for form in fifo link; do
  rm -f "$settings" "$workdir/pipe"
  if [[ $form == fifo ]]; then
    mkfifo "$settings"
  else
    mkfifo "$workdir/pipe"
    ln -s "$workdir/pipe" "$settings"
  fi
  start_tardix "$workdir"
  window=$(wait_window "Tardix!!!")
  line="tardix: some global shortcuts could not be had: $settings cannot be read (not a regular file of at most 64 KiB that Tardix may read), so the default keys are used"
  for _ in $(seq 50); do
    grep -qF "$line" "$TARDIX_LOG" && break
    sleep 0.1
  done
  grep -qF "$line" "$TARDIX_LOG" || fail "settings file as a $form: no line \"$line\""
  screenshot "shortcuts-$form"
  close_window "$window"
  wait_exit
  [[ "$EXIT_CODE" == 0 ]] || fail "exit code $EXIT_CODE with the settings file as a $form"
  [[ -p "$settings" || -p "$workdir/pipe" ]] || fail "the FIFO is gone"
done
echo "FIFO scenario passed; screenshots in $OUT"

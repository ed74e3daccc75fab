#!/usr/bin/env bash
# The window's command line as people try it: --help, --version, an unknown
# option and a stray argument, without a display, with one, with a Tardix
# running in the session and with one that is stopped. Each answers on its
# own stream with its status and ends without a window, at once; a start
# that opened a window or asked the session would not end within the bound
# below. The time each took is printed. tardix-run's help fits the same
# terminal.
# Usage: command_line_scenario.sh TARDIX WM_CLOSE TARDIX_RUN OUT
TARDIX=$1 WM_CLOSE=$2 TARDIX_RUN=$3 OUT=$4
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"
mkdir -p "$OUT"
workdir=$(mktemp -d)
finish() {
  [[ -n "$TARDIX_PID" ]] && kill -CONT "$TARDIX_PID" 2>/dev/null
  cleanup
  stop_session
  rm -rf "$workdir"
}
trap finish EXIT

# Far above the half second these take, far below what a window (the
# clock's second) or a running Tardix's answer (5 s) would take.
BOUND=3

version=$("$TARDIX_RUN" --version)
[[ $version == "tardix-run (Tardix) "* ]] || fail "tardix-run --version printed \"$version\""
expected_version="tardix (Tardix) ${version#"tardix-run (Tardix) "}"
hint="Try 'tardix --help' for more information."

# try WHERE STATUS STDOUT STDERR WORD...: runs tardix with the words in
# $workdir, where no launch list is; checks its status, that its standard
# output is exactly STDOUT (or, for STDOUT ending in "...", begins with what
# comes before), that its standard error is exactly STDERR, that it took
# less than BOUND seconds, and that no launch list was written.
try() {
  local where=$1 status=$2 out_text=$3 err_text=$4 began took code=0 out
  shift 4
  began=$EPOCHREALTIME
  (cd "$workdir" && exec timeout -s KILL "$BOUND" "$TARDIX" "$@") >"$OUT/out" 2>"$OUT/err" || code=$?
  took=$(awk -v a="$began" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
  echo "$where: tardix $* -> $code in $took s"
  [[ $code != 137 ]] || fail "$where: tardix $* did not end within $BOUND s (a window opened, or it waited on the session)"
  [[ $code == "$status" ]] || fail "$where: tardix $* ended with $code, not $status; stderr: $(cat "$OUT/err")"
  out=$(cat "$OUT/out")
  if [[ $out_text == *... ]]; then
    [[ $out == "${out_text%...}"* ]] || fail "$where: tardix $* printed on standard output: $out"
  else
    [[ $out == "$out_text" ]] || fail "$where: tardix $* printed on standard output: $out"
  fi
  [[ $(cat "$OUT/err") == "$err_text" ]] ||
    fail "$where: tardix $* printed on standard error: $(cat "$OUT/err"), expected: $err_text"
  [[ ! -e $workdir/tardix.ini ]] || fail "$where: tardix $* wrote a launch list"
}

every_row() {
  local where=$1
  try "$where" 0 "Usage: tardix [--config-folder] [QT-OPTION...]"$'\n'"..." "" --help
  try "$where" 0 "Usage: tardix [--config-folder] [QT-OPTION...]"$'\n'"..." "" -h
  try "$where" 0 "$expected_version" "" --version
  try "$where" 0 "$expected_version" "" --config-folder --version
  try "$where" 1 "" "tardix: unknown option '--bogus'"$'\n'"$hint" --bogus
  try "$where" 1 "" "tardix: unknown option '--bogus'"$'\n'"$hint" --bogus --help
  try "$where" 1 "" "tardix: unexpected argument 'notes.txt': tardix takes no file or command"$'\n'"$hint" notes.txt
  try "$where" 1 "" "tardix: option '-platform' requires an argument"$'\n'"$hint" -platform
}

## Every help line fits an 80-column terminal, as printed.
for program in "$TARDIX" "$TARDIX_RUN"; do
  wide=$("$program" --help | awk '{ if (length($0) > 79) print NR ": " $0 }')
  [[ -z $wide ]] || fail "$(basename "$program") --help has lines wider than 79 columns: $wide"
done
[[ $("$TARDIX_RUN" --bogus 2>&1 >/dev/null) == "tardix-run: unknown option '--bogus'"$'\n'"Try 'tardix-run --help' for more information." ]] ||
  fail "tardix-run --bogus printed: $("$TARDIX_RUN" --bogus 2>&1)"

## Without a display.
(
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
  every_row "no display"
)

## With a display, no session bus.
start_xvfb
every_row "a display"
no_window "Tardix!!!" || fail "a window opened"

## With a Tardix running in the session, then with it stopped.
start_session_bus
start_tardix "$workdir"
window=$(find_window "Tardix!!!")
rm -f "$workdir/tardix.ini"
every_row "a Tardix running"
kill -STOP "$TARDIX_PID"
every_row "a Tardix stopped"
kill -CONT "$TARDIX_PID"
[[ $(xdotool search --all --onlyvisible --name '^Tardix!!!$' | wc -l) == 1 ]] || fail "another window opened"
close_window "$window"
wait "$TARDIX_PID" 2>/dev/null || true
TARDIX_PID=""
echo "PASS"

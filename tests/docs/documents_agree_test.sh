#!/usr/bin/env bash
# The README and the two man pages say the same of every exit status and
# message they both name, and quote the messages as the programs print
# them. Each row names a fact and the words each document gives it; the
# man pages are read as their text (troff's requests and escapes taken out,
# lines joined), and so is the README (its Markdown emphasis taken out).
# Usage: documents_agree_test.sh SOURCE-FOLDER TARDIX TARDIX-RUN
set -euo pipefail
source_folder=$1 tardix=$2 tardix_run=$3
failures=0
no() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# man_text / readme_text FILE: the words of a document on one line, blanks
# squeezed.
man_text() {
  sed -e '/^\.\(TH\|SH\|\\"\)/d' -e 's/^\.[A-Z][A-Z]* *//' -e 's/\\-/-/g' -e 's/\\&//g' -e 's/\\f[BIRP]//g' \
    -e 's/\\(aq/'"'"'/g' "$1" | tr '\n' ' ' | tr -s ' '
}
readme_text() { sed -e 's/\*\*//g' -e 's/`//g' "$1" | tr '\n' ' ' | tr -s ' '; }

declare -A text
text[README]=$(readme_text "$source_folder/README.md")
text[tardix.1]=$(man_text "$source_folder/app/tardix.1.in")
text[tardix-run.1]=$(man_text "$source_folder/run/tardix-run.1.in")

# says DOCUMENT WORDS FACT: the document gives the fact in these words.
says() {
  [[ ${text[$1]} == *"$2"* ]] || no "$1 does not say \"$2\" ($3)"
}
# statuses MANPAGE STATUS...: each status has its entry under EXIT STATUS.
statuses() {
  local page=$1 status section
  shift
  section=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$page")
  for status in "$@"; do
    grep -A1 '^\.TP$' <<<"$section" | grep -qx "$status" ||
      no "$(basename "$page") lists no exit status $status"
  done
}

# The hint each program prints after refusing its command line, as printed.
hint_of() { { "$1" --bogus 2>&1 >/dev/null || true; } | sed -n 2p; }
tardix_hint=$(hint_of "$tardix")
run_hint=$(hint_of "$tardix_run")
[[ $tardix_hint == "Try 'tardix --help' for more information." ]] || no "tardix --bogus gave the hint \"$tardix_hint\""
[[ $run_hint == "Try 'tardix-run --help' for more information." ]] || no "tardix-run --bogus gave the hint \"$run_hint\""

## The window: its statuses and the lines of a later start.
statuses "$source_folder/app/tardix.1.in" 0 1 2
for document in README tardix.1; do
  says "$document" "tardix: already running; its window was raised" "a later start that raised the window"
  says "$document" "tardix: another Tardix kept starting and ending meanwhile; try again" "status 1"
done
says README "ends with 0 without opening a window" "status 0 of a later start"
says README "This start ends with 2" "status 2"
says README "it ends with 1" "status 1 of the name changing hands"
says tardix.1 "did not answer within 5 s" "status 2"
says tardix.1 "$tardix_hint" "the refusal of a command line"
says tardix.1 "exits with 1 without opening a window" "the status of a refused command line"

## tardix-run: its statuses, the hint, the earlier status of bad arguments.
statuses "$source_folder/run/tardix-run.1.in" 127 126 125 0
says README "127 when the command was not found, 126 when it could not be run, 125 for its own errors" "the statuses"
for document in README tardix-run.1; do
  says "$document" "$run_hint" "the refusal of a command line"
  says "$document" "exited 2 for bad arguments, which a script could not tell from a command's own status 2" \
    "the earlier status of bad arguments"
done

## The scheduling notice: printed only below the full levels.
says README "When less than the full levels is granted, one line on standard error says what was granted" "the notice"
says README "with the full levels nothing is printed" "no notice with the full levels"
says tardix-run.1 "with the full levels nothing is printed" "no notice with the full levels"
says tardix.1 "One line on standard error says what was granted when it is less than the full levels" "the notice"

(( failures == 0 )) || exit 1
echo PASS

#!/usr/bin/env bash
# Prints each test that a CTest run skipped, with the reason the test gave,
# read from the run's JUnit file (ctest --output-junit). With CI=true, a
# skip is a failure unless the allowed-skips file lists it: a line
#   TEST-NAME-PATTERN  REASON
# (a shell pattern, then text the skip's reason must contain; '#' starts a
# comment) lets that test skip for that reason only.
#
# Usage: skip-report.sh JUNIT-FILE ALLOWED-SKIPS-FILE
# Exits 1 when CI=true and a skip is not allowed, or the JUnit file is
# missing; 0 otherwise.
set -euo pipefail
junit=$1 allowed_file=$2

[[ -f $junit ]] || { echo "skip report: no JUnit file at $junit" >&2; exit 1; }

# One line per skipped test: NAME<TAB>REASON. A GoogleTest skip's reason is
# its message, between "...: Skipped" and "[  SKIPPED ]"; a script's is its
# last line of output.
skips=$(awk '
  function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  function flush(   reason) {
    if (name != "" && skipped) {
      reason = gtest_reason != "" ? gtest_reason : last_line
      if (reason == "") reason = "(the test gave no reason)"
      print name "\t" reason
    }
    name = ""; skipped = 0; in_out = 0; in_gtest = 0; gtest_reason = ""; last_line = ""
  }
  function take(line) {
    line = unescape(line)
    sub(/[ \t\r]+$/, "", line)
    if (line ~ /^\[  SKIPPED \]/) { in_gtest = 0; return }
    if (in_gtest) { gtest_reason = gtest_reason (gtest_reason == "" ? "" : " ") line; return }
    if (line ~ /: Skipped$/) { in_gtest = 1; gtest_reason = ""; return }
    if (line != "") last_line = line
  }
  /<testcase / {
    flush()
    match($0, /name="[^"]*"/)
    name = unescape(substr($0, RSTART + 6, RLENGTH - 7))
    next
  }
  /<skipped/ { skipped = 1; next }
  /<system-out>/ {
    line = $0
    sub(/.*<system-out>/, "", line)
    if (line ~ /<\/system-out>/) { sub(/<\/system-out>.*/, "", line); take(line); next }
    in_out = 1; take(line); next
  }
  in_out && /<\/system-out>/ { line = $0; sub(/<\/system-out>.*/, "", line); take(line); in_out = 0; next }
  in_out { take($0); next }
  /<\/testcase>/ { flush() }
  END { flush() }
' "$junit")

# allowed NAME REASON: the allowed-skips file lists this skip.
allowed() {
  local name=$1 reason=$2 pattern text
  [[ -f $allowed_file ]] || return 1
  while read -r pattern text; do
    [[ -z $pattern || $pattern == \#* ]] && continue
    # shellcheck disable=SC2053  # the name is matched as a pattern on purpose
    [[ $name == $pattern && -n $text && $reason == *"$text"* ]] && return 0
  done <"$allowed_file"
  return 1
}

[[ -n $skips ]] || { echo "No test was skipped."; exit 0; }

count=0 refused=0
echo "Skipped tests (not checked on this machine):"
while IFS=$'\t' read -r name reason; do
  count=$((count + 1))
  mark=""
  if [[ ${CI:-} == true ]]; then
    if allowed "$name" "$reason"; then
      mark=" [allowed in CI]"
    else
      mark=" [NOT ALLOWED IN CI]"
      refused=$((refused + 1))
    fi
  fi
  printf '  %s: %s%s\n' "$name" "$reason" "$mark"
done <<<"$skips"

if ((refused > 0)); then
  echo "$refused of $count skipped tests are not listed in $allowed_file: in CI a skip is a failure." >&2
  exit 1
fi
exit 0

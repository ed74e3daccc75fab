#!/usr/bin/env bash
# tests/map_names_test.py on maps of its own: one whose names are where it
# says passes; a missing file, a function not in its file and a map without
# entries each fail, named.
# Usage: map_names_self_test.sh SOURCE-FOLDER
set -euo pipefail
source_folder=$1
scratch=$(mktemp -d /tmp/tardix-map-names-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
no() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir -p "$scratch/docs" "$scratch/run"
printf 'int RunHeldCommand(int);\nstruct CommandFollower { void Follow(); };\n' >"$scratch/run/command_run.cpp"

# map TEXT: the map section of a docs/architecture.md holding TEXT.
map() { printf '# Architecture\n\n## Where things happen\n\n%s\n\n## Recipes\n' "$1" >"$scratch/docs/architecture.md"; }

# expect STATUS WORDS: the check ends with STATUS and says WORDS.
expect() {
  local status=0 output
  output=$(python3 "$source_folder/tests/map_names_test.py" "$scratch" 2>&1) || status=$?
  [[ $status == "$1" ]] || no "ended with $status, not $1: $output"
  [[ $output == *"$2"* ]] || no "does not say \"$2\": $output"
}

map $'### Exit status\n\n`RunHeldCommand` and `CommandFollower::Follow`\n(run/command_run.cpp) follow the command.'
expect 0 "the map's 2 names are where it says"
map $'### Exit status\n\n`RunHeldCommand` (run/exit_status.cpp) follows it.'
expect 1 "stale map: run/exit_status.cpp: named by the map, not there"
map $'### Exit status\n\n`CommandFollower::Lead` (run/command_run.cpp) follows it.'
expect 1 "stale map: CommandFollower::Lead: not in run/command_run.cpp"
map 'No entries at all.'
expect 1 "has no map"

(( failures == 0 )) || exit 1
echo PASS

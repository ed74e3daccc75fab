#!/usr/bin/env bash
# scripts/folder-graph.sh on small trees of its own, with the repository's
# layer order: a tree that keeps the order passes, and each kind of include
# against it fails, naming the file and line.
# Usage: folder_graph_test.sh SOURCE-FOLDER
set -euo pipefail
source_folder=$1
scratch=$(mktemp -d /tmp/tardix-folder-graph-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
no() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# tree NAME FILE=LINE...: a tree with the layer order and these files, each
# holding one line.
tree() {
  local root="$scratch/$1" entry
  shift
  mkdir -p "$root/docs"
  cp "$source_folder/docs/architecture.md" "$root/docs/"
  for entry in "$@"; do
    mkdir -p "$root/$(dirname "${entry%%=*}")"
    printf '%s\n' "${entry#*=}" >"$root/${entry%%=*}"
  done
  echo "$root"
}

# expect STATUS WORDS TREE: the script ends with STATUS and, when it fails,
# says WORDS.
expect() {
  local status=0 output
  output=$(sh "$source_folder/scripts/folder-graph.sh" "$3" 2>&1) || status=$?
  [[ $status == "$1" ]] || no "$(basename "$3"): ended with $status, not $1: $output"
  [[ -z $2 || $output == *"$2"* ]] || no "$(basename "$3"): does not say \"$2\": $output"
}

expect 0 "" "$(tree keeps_the_order 'throttle/a.cpp=#include "platform/b.h"' 'app/c.cpp=#include "throttle/widgets/d.h"' \
  'launchbox/widgets/e.cpp=#include "desktop_control/f.h"' 'platform/posix/g.cpp=#include "platform/h.h"')"
expect 1 'desktop_control/a.h:1: includes "launchbox/b.h", of launchbox/, a later layer than desktop_control/' \
  "$(tree a_later_layer 'desktop_control/a.h=#include "launchbox/b.h"')"
expect 1 'throttle/a.cpp:1: includes "widget_kit/b.h": window code in the core' \
  "$(tree window_code_in_the_core 'throttle/a.cpp=#include "widget_kit/b.h"')"
expect 1 'launchbox/a.cpp:1: includes "launchbox/widgets/b.h": window code in the core' \
  "$(tree its_own_widgets 'launchbox/a.cpp=#include "launchbox/widgets/b.h"')"
expect 1 'includes "tests/support/b.h", of a folder the layer order does not name' \
  "$(tree an_unnamed_folder 'run/a.cpp=#include "tests/support/b.h"')"
expect 1 'folder newfolder/ holds code but has no place in the layer order' \
  "$(tree a_folder_without_a_place 'newfolder/a.h=int a;')"

(( failures == 0 )) || exit 1
echo PASS

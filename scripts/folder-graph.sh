#!/bin/sh
# The source folders' layers. Prints which folder includes which, from the
# #include lines of the program's own code, and checks each include against
# the layer order written in docs/architecture.md ("Layer order"): a folder
# includes its own headers and those of the folders before it, and the core
# (outside widget_kit/, app/ and every widgets/ folder) includes no window
# code. Fails on any include against the order, on an include of a folder
# the order does not name, and on a source folder missing from the order.
# Run from anywhere: scripts/folder-graph.sh [repository root]
cd "${1:-$(dirname "$0")/..}" || exit 2
order=$(sed -n '/^## Layer order/,/^## /s/^[0-9][0-9]*\. `\([a-z_]*\)\/`.*/\1/p' docs/architecture.md)
if [ -z "$order" ]; then
  echo "no layer order found in docs/architecture.md"
  exit 2
fi
# Every top-level folder with program code must have its place.
missing=0
for folder in */; do
  folder=${folder%/}
  case "$folder" in tests | bench | cmake | build*) continue ;; esac
  if [ -n "$(find "$folder" -name '*.cpp' -o -name '*.h' | head -n 1)" ] &&
     ! printf '%s\n' $order | grep -qx "$folder"; then
    echo "folder $folder/ holds code but has no place in the layer order"
    missing=1
  fi
done
grep -rHn --include='*.h' --include='*.cpp' '^#include "[^"]*/[^"]*"' $order |
  awk -v order="$order" -v missing="$missing" '
    BEGIN { n = split(order, names, /[ \n]+/); for (i = 1; i <= n; i++) rank[names[i]] = i }
    {
      split($0, parts, ":"); file = parts[1]; line = parts[2]
      included = $0; sub(/^[^"]*"/, "", included); sub(/".*$/, "", included)
      from = file; sub(/\/.*/, "", from)
      to = included; sub(/\/.*/, "", to)
      from_dir = file; sub(/\/[^\/]*$/, "", from_dir); sub(/^platform\/posix$/, "platform", from_dir)
      to_dir = included; sub(/\/[^\/]*$/, "", to_dir); sub(/^platform\/posix$/, "platform", to_dir)
      if (from_dir != to_dir) edges[from_dir " -> " to_dir] = 1
      from_window = (from == "app" || from == "widget_kit" || file ~ /\/widgets\//)
      to_window = (to == "app" || to == "widget_kit" || included ~ /\/widgets\//)
      where = file ":" line ": includes \"" included "\""
      if (!(to in rank)) against[where ", of a folder the layer order does not name"] = 1
      else if (rank[to] > rank[from]) against[where ", of " to "/, a later layer than " from "/"] = 1
      else if (to_window && !from_window) against[where ": window code in the core"] = 1
    }
    END {
      for (edge in edges) print edge | "sort"
      close("sort")
      count = 0
      for (line in against) { print "against the layer order: " line | "sort"; count++ }
      close("sort")
      if (count == 0 && missing == 0) print "no include against the layer order"
      exit (count > 0 || missing != 0)
    }'

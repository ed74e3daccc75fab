#!/bin/sh
# Which source folder includes which, from the #include lines of the
# program's own code, and every pair of folders that reach each other (a
# cycle). Run from anywhere: scripts/folder-graph.sh [repository root]
cd "${1:-$(dirname "$0")/..}" || exit 2
grep -rHo --include='*.h' --include='*.cpp' '^#include "[^"]*/[^"]*"' \
    app widget_kit throttle speed_calibration cpu_id launchbox desktop_control platform run 2>/dev/null |
  sed -E 's|^([^:]*)/[^/:]*:#include "(.*)/[^/]*"$|\1 \2|' |
  sed "s|platform/posix|platform|g" |
  awk '$1 != $2' | sort -u |
  awk '{ edge[$1 " " $2] = 1; node[$1] = 1; node[$2] = 1; print $1 " -> " $2 }
       END {
         for (k in node) for (a in node) for (b in node)
           if ((a " " k) in edge && (k " " b) in edge) edge[a " " b] = 1
         cycles = 0
         for (a in node) for (b in node)
           if (a < b && (a " " b) in edge && (b " " a) in edge) { print "cycle: " a " <-> " b; cycles++ }
         if (cycles == 0) print "no cycles"
         exit cycles > 0
       }'

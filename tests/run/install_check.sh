#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that tardix-run and its
# man page land in the GNU install directories and that the installed
# program runs; where the build has the window, that its page lands there
# too. Each page renders without warnings. Usage: install_check.sh BUILD_DIR BINDIR MANDIR
set -euo pipefail
build=$1
bindir=$2
mandir=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
program="$prefix/$bindir/tardix-run"
compressed="$prefix/$mandir/man1/tardix-run.1.gz"
[[ -x $program ]] || { echo "not installed: $program"; exit 1; }
[[ -f $compressed ]] || { echo "not installed: $compressed"; exit 1; }
page="$prefix/tardix-run.1"
gzip -d -c "$compressed" > "$page"
"$program" --version | grep -q '^tardix-run (Tardix) ' || { echo "installed tardix-run does not run"; exit 1; }
grep -q '@' "$page" && { echo "unreplaced placeholder in $page"; exit 1; }
# Its advice names the path the program was installed at, whatever prefix
# was configured.
grep -qF "setcap cap_sys_nice+ep $program" "$page" ||
  { echo "the page's setcap advice does not name $program: $(grep -F 'setcap' "$page")"; exit 1; }
pages=("$page")
if [[ -x "$prefix/$bindir/tardix" ]]; then
  window_page="$prefix/$mandir/man1/tardix.1.gz"
  [[ -f $window_page ]] || { echo "not installed: $window_page"; exit 1; }
  gzip -d -c "$window_page" > "$prefix/tardix.1"
  grep -q '@' "$prefix/tardix.1" && { echo "unreplaced placeholder in $prefix/tardix.1"; exit 1; }
  pages+=("$prefix/tardix.1")
  compressed="$compressed, $window_page"
fi
# The pages render without warnings, when a formatter is there.
if command -v groff >/dev/null; then
  for rendered in "${pages[@]}"; do
    warnings=$(groff -man -ww -z "$rendered" 2>&1)
    [[ -z $warnings ]] || { echo "groff warns about $(basename "$rendered"):"; echo "$warnings"; exit 1; }
  done
else
  echo "groff missing: the man pages' rendering was not checked"
fi
echo "installed: $program, $compressed"

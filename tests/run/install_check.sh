#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that tardix-run and its
# man page land in the GNU install directories and that the installed
# program runs. Usage: install_check.sh BUILD_DIR BINDIR MANDIR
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
# The page renders without warnings, when a formatter is there.
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [[ -z $warnings ]] || { echo "groff warns about the man page:"; echo "$warnings"; exit 1; }
else
  echo "groff missing: the man page's rendering was not checked"
fi
echo "installed: $program, $compressed"

#!/usr/bin/env bash
# scripts/run.sh starts the window as the desktop entry does, so that a
# start from the checkout keeps its launch list in the configuration
# folder; and what a start without the option leaves in the checkout is
# ignored by git. run.sh runs in a copy of the checkout's scripts and
# desktop entry, with cmake and the package installer as stand-ins and a
# stand-in program that records its arguments: nothing is built or started.
# Usage: run_script_test.sh SOURCE-FOLDER
set -euo pipefail
source_folder=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT

mkdir -p "$copy/scripts" "$copy/resources" "$copy/build/app" "$copy/bin" "$copy/elsewhere"
cp "$source_folder/scripts/run.sh" "$copy/scripts/"
cp "$source_folder/resources/tardix.desktop.in" "$copy/resources/"
printf '#!/bin/sh\nexit 0\n' >"$copy/scripts/install-deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$copy/bin/cmake"
printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done >"%s"\n' "$copy/arguments" >"$copy/build/app/tardix"
chmod +x "$copy/scripts/install-deps.sh" "$copy/bin/cmake" "$copy/build/app/tardix"

entry=$(sed -n 's/^Exec=//p' "$source_folder/resources/tardix.desktop.in")
[[ $entry == "tardix --config-folder" ]] || fail "the desktop entry starts \"$entry\""

(cd "$copy/elsewhere" && PATH="$copy/bin:$PATH" bash "$copy/scripts/run.sh" -platform offscreen) ||
  fail "run.sh ended with $?"
[[ -f $copy/arguments ]] || fail "run.sh did not start the program"
got=$(paste -sd' ' "$copy/arguments")
[[ $got == "--config-folder -platform offscreen" ]] ||
  fail "run.sh started the program with \"$got\", not the desktop entry's options and then the given ones"

if ! command -v git >/dev/null || ! git -C "$source_folder" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "run.sh checked; the source folder is no git checkout, so what git ignores there is not checked"
  exit 77
fi
for left in tardix.ini app/tardix.ini .tardix.ini.new-123-1; do
  git -C "$source_folder" check-ignore -q --no-index "$left" || fail "git does not ignore $left"
done
echo PASS

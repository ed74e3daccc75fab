#!/usr/bin/env bash
# Builds Tardix (the window and tardix-run) and starts the window as the
# desktop's menu does: with the desktop entry's options (--config-folder,
# so that the launch list is kept in ~/.config/tardix, never in the
# checkout), then any given here. Installs missing packages first.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/install-deps.sh" run
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARDIX_BUILD_TESTS=OFF -DTARDIX_BUILD_BENCH=OFF
cmake --build "$top/build" --target tardix tardix-run
# The entry's Exec line: "tardix" and its options, none of them quoted.
read -r -a entry_options < <(sed -n 's/^Exec=tardix\( \|$\)//p' "$top/resources/tardix.desktop.in") ||
  { echo "run.sh: resources/tardix.desktop.in has no Exec line for tardix" >&2; exit 1; }
exec "$top/build/app/tardix" "${entry_options[@]}" "$@"

#!/usr/bin/env bash
# Builds Tardix (the window and tardix-run) and starts the window. Installs
# missing packages first.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/install-deps.sh" run
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARDIX_BUILD_TESTS=OFF -DTARDIX_BUILD_BENCH=OFF
cmake --build "$top/build" --target tardix tardix-run
exec "$top/build/app/tardix" "$@"

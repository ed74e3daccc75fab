#!/usr/bin/env bash
# Builds Tardix with its tests and runs every test. Installs missing packages
# first. Widget tests run on Qt's offscreen platform; the tests of the real
# program in a real window start their own Xvfb.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/install-deps.sh" test

jobs=$(nproc)
build="$top/build-test"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

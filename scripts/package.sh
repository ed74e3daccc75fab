#!/usr/bin/env bash
# Builds the Debian package tardix_<version>_amd64.deb with CPack in
# build-package/ and prints its path. Installs missing packages first.
# Compiled with Debian's hardening flags (dpkg-buildflags), stripped; the
# Depends field comes from dpkg-shlibdeps.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/install-deps.sh" package

build="$top/build-package"
umask 022
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
generator=()
if [[ ! -f $build/CMakeCache.txt ]]; then generator=(-G Ninja); fi
cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARDIX_BUILD_TESTS=OFF -DTARDIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
rm -f "$build"/tardix_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tardix_*_amd64.deb)
echo "$deb"

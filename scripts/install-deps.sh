#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tardix
# need, skipping those already installed.
# Usage: install-deps.sh [run|package|test|bench]
#   run      build and start Tardix (natively on X11 or Wayland)
#   bench    also what scripts/bench.sh compares Tardix with
#   package  also build the Debian package
#   test     also build and run every test, the package's included
set -euo pipefail

run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libsystemd-dev libxcb1-dev
  fonts-dejavu-core fonts-liberation2
  qt6-wayland
)
package_packages=(
  dpkg-dev file
)
test_packages=(
  googletest libgtest-dev libgmock-dev
  xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick libx11-dev openbox dunst trayer
  clang libclang-rt-dev
  stress-ng util-linux libcap2-bin procps groff-base man-db
  locales
  dbus polkitd rtkit at-spi2-core
  lintian desktop-file-utils appstream
  openbox weston at-spi2-core python3-dbus libglib2.0-bin
  xdg-desktop-portal python3-gi
)

# The references scripts/bench.sh measures beside the load, and what it
# uses to run part of itself as another user with RealtimeKit.
bench_packages=(
  stress-ng cpulimit util-linux passwd dbus polkitd rtkit xvfb xdotool
)

wanted=("${run_packages[@]}")
case "${1:-run}" in
  run) ;;
  package) wanted+=("${package_packages[@]}") ;;
  test) wanted+=("${package_packages[@]}" "${test_packages[@]}") ;;
  bench) wanted+=("${bench_packages[@]}") ;;
  *) echo "usage: $0 [run|package|test|bench]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 "${missing[@]}"

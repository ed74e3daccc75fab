#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tardix
# need, skipping those already installed. Usage: install-deps.sh [run|test]
set -euo pipefail

run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libsystemd-dev
  fonts-dejavu-core fonts-liberation2
)
test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool imagemagick libx11-dev
  clang libclang-rt-dev
  stress-ng util-linux libcap2-bin procps groff-base
  locales
  dbus polkitd rtkit
)

wanted=("${run_packages[@]}")
if [[ "${1:-run}" == test ]]; then
  wanted+=("${test_packages[@]}")
fi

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
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

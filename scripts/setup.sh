#!/usr/bin/env bash
# Installs what Kalvenstoke needs on a Debian machine, then configures and
# builds it in build/. With --for-tests it also installs the readers and the
# installer that the test suite uses (msitools, cabextract, gcab, Wine;
# Wine's silent installs need no display).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make pkg-config libmsi-dev libgcab-dev libxml2-dev libglib2.0-dev libgtest-dev msitools)
if [[ "${1:-}" == "--for-tests" ]]; then
  packages+=(cabextract gcab wine wine64)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

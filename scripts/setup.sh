#!/usr/bin/env bash
# Installs what Kalvenstoke needs on a Debian machine, then configures and
# builds it in build/. With --for-tests it also installs GoogleTest, clang
# (the fuzz targets), the readers and the installer that the test suite uses
# (cabextract, gcab, Wine, xmllint for the schema), Python's YAML reader
# (the CI files' test), the signing program and
# what its tests make keys and a token with (osslsigncode, openssl, SoftHSM
# and the PKCS#11 engine; a plain build signs nothing and needs none of them),
# and the virtual display, keyboard and screen-picture tools with which the
# wizard test and scripts/preview-wizard.sh walk a package's wizard (Xvfb,
# xdotool, xwininfo, ImageMagick, Wine's own fonts), the cross compiler that
# builds the Windows programs of the service and action installs and those
# whose versions the tests read (mingw-w64, with windres),
# and builds the tests;
# without it the tests are built only when GoogleTest is there already.
# With --for-bench it installs what bench/run.sh measures against instead.
set -euo pipefail
cd "$(dirname "$0")/.."

build_packages=(g++ cmake make pkg-config patch libgcab-dev libxml2-dev libglib2.0-dev libgsf-1-dev zlib1g-dev msitools)
test_packages=()
tests=AUTO
if [[ "${1:-}" == "--for-tests" ]]; then
  test_packages=(libgtest-dev libxml2-utils clang cabextract gcab wine wine64 xvfb xdotool x11-utils imagemagick fonts-wine
    osslsigncode openssl softhsm2 libengine-pkcs11-openssl python3-jsonschema wixl python3-yaml mingw-w64)
  tests=ON
elif [[ "${1:-}" == "--for-bench" ]]; then
  # bench/run.sh: its references (gcab, a WiX-based package builder, GNU
  # time for the peak memory) and the generator's interpreter.
  test_packages=(gcab wixl time python3)
fi

missing() {
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || echo "$package"
  done
}

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
updated=""
install() {
  local recommends=$1
  shift
  (($#)) || return 0
  echo "Installing: $*"
  if [[ -n "$sudo" ]] && ! command -v sudo >/dev/null; then
    echo "setup.sh: installing packages needs root or sudo; install sudo as root first (apt-get install sudo)" >&2
    exit 1
  fi
  [[ -n "$updated" ]] || $sudo env DEBIAN_FRONTEND=noninteractive apt-get update
  updated=yes
  # apt-get's own progress stays on: Wine and its fonts take minutes.
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y $recommends "$@"
}
# The build needs only the packages themselves; Wine is installed with what
# it recommends, as it is tested.
install --no-install-recommends $(missing "${build_packages[@]}")
install "" $(missing "${test_packages[@]}")

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVENSTOKE_TESTS=$tests >/dev/null
cmake --build build -j"$(nproc)"

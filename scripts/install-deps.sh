#!/usr/bin/env bash
# install-deps.sh [run|test|server]: installs the Debian packages Vantrel needs, skipping what is
# present.
#   run   what building and running the programs need (scripts/run.sh, scripts/package.sh)
#   server  a PulseAudio server, for scripts/run.sh --car where no sound server runs (not in the
#         run set: on a desktop whose PipeWire serves PulseAudio it would be in the way)
#   test  that and the test tools: GoogleTest, benchmarks, clang for the fuzz targets, PulseAudio
#         (the tests' private sound server), the
#         NetworkManager mock, the desktop file validators (scripts/test.sh); the default
set -euo pipefail

run_packages=(
  build-essential cmake ninja-build
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
  pkg-config libfftw3-dev libpulse-dev pulseaudio-utils
  fonts-dejavu-core
)
test_packages=(
  git
  libgtest-dev libgmock-dev libbenchmark-dev libyaml-dev
  clang libclang-rt-14-dev
  xvfb xauth pulseaudio
  python3 python3-dbusmock dbus-daemon dbus
  desktop-file-utils appstream groff-base
)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  server) packages=(pulseaudio) ;;
  *) echo "usage: install-deps.sh [run|test|server]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

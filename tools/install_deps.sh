#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing.
# Usage: tools/install_deps.sh [--run] [--no-gui]
#   --run     only what building and running the programs needs (no test, benchmark or
#             fuzzing packages): what ./run.sh installs
#   --no-gui  leave out the window's packages (Qt 6)
set -euo pipefail

run_only=0
gui=1
for arg in "$@"; do
  case "$arg" in
    --run) run_only=1 ;;
    --no-gui) gui=0 ;;
    *) echo "install_deps.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

packages=(cmake ninja-build g++ libcurl4-openssl-dev zlib1g-dev libsqlite3-dev)
if [[ $gui == 1 ]]; then
  packages+=(qt6-base-dev qt6-charts-dev libqt6opengl6-dev fonts-dejavu-core
             libqcustomplot-dev qt6-svg-dev)
fi
if [[ $run_only == 0 ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
             dpkg-dev fakeroot file lintian desktop-file-utils appstream man-db
             python3 sqlite3 influxdb curl nlohmann-json3-dev gnuradio gr-satellites)
  if [[ $gui == 1 ]]; then
    packages+=(xvfb xauth imagemagick xplanet-images)
  fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}"

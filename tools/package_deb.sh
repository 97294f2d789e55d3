#!/usr/bin/env bash
# Builds the Debian package of both programs: a release build in build-deb/, then CPack.
#   tools/package_deb.sh          writes build-deb/orvanta1-decoders_<version>_amd64.deb
# Install it with: sudo apt install ./build-deb/orvanta1-decoders_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install_deps.sh --run
missing=()
for p in dpkg-dev file; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_TESTS=OFF >/dev/null
cmake --build build-deb -j "$(nproc)"
(cd build-deb && cpack -G DEB)
ls build-deb/*.deb

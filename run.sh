#!/usr/bin/env bash
# Installs what is missing, builds, and opens the beacon decoder on the bundled sample.
#   ./run.sh        orvanta1_beacon on samples/beacon_pass.txt
#   ./run.sh adcs   orvanta1_adcs on samples/adcs_pass.txt
# Without a display it runs the headless summary, CSV export and report of the same sample.
set -euo pipefail
cd "$(dirname "$0")"

tools/install_deps.sh
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  export XDG_RUNTIME_DIR="$(mktemp -d)"
  chmod 700 "$XDG_RUNTIME_DIR"
fi
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"

program=orvanta1_beacon
sample=samples/beacon_pass.txt
if [[ "${1:-}" == adcs ]]; then
  program=orvanta1_adcs
  sample=samples/adcs_pass.txt
fi
bin="build/bin/$program"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$bin" "$sample"
fi

echo "No display found: decoding $sample without the window."
out=build/run
mkdir -p "$out"
name=$(basename "$sample" .txt)
"$bin" --summary "$sample"
"$bin" --csv --output "$out/$name.csv" "$sample"
"$bin" --tlm --record 1 --output "$out/$name.tlm" "$sample"
echo "CSV export:  $out/$name.csv"
echo "Report:      $out/$name.tlm"

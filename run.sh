#!/usr/bin/env bash
# Installs what is missing, builds the programs, and opens one of them on capture logs.
#   ./run.sh                      orvanta1_beacon on the bundled sample
#   ./run.sh adcs                 orvanta1_adcs on its bundled sample
#   ./run.sh [beacon|adcs] FILE…  the program on your own capture logs
# Without a display it prints the summary of those logs instead (and, for the bundled
# sample, writes its CSV export and report under build/run/).
set -euo pipefail
cd "$(dirname "$0")"

program=orvanta1_beacon
sample=samples/beacon_pass.txt
case "${1:-}" in
  beacon) shift ;;
  adcs)
    program=orvanta1_adcs
    sample=samples/adcs_pass.txt
    shift
    ;;
esac
logs=("$@")

tools/install_deps.sh --run
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  export XDG_RUNTIME_DIR="$(mktemp -d)"
  chmod 700 "$XDG_RUNTIME_DIR"
fi
# The same settings as ./test.sh, so that a later test run reuses these objects; only the
# programs, the window module and the image converter are built.
cmake -S . -B build -G Ninja -DORVANTA_WERROR=ON -DORVANTA_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target orvanta1_beacon orvanta1_adcs orvanta1_window nconvert
bin="build/bin/$program"

if [[ ${#logs[@]} -eq 0 ]]; then
  logs=("$sample")
fi
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$bin" "${logs[@]}"
fi

echo "No display found: decoding ${logs[*]} without the window."
"$bin" --summary "${logs[@]}"
if [[ $# -eq 0 ]]; then
  out=build/run
  mkdir -p "$out"
  name=$(basename "$sample" .txt)
  "$bin" --csv --output "$out/$name.csv" "$sample"
  "$bin" --tlm --record 1 --output "$out/$name.tlm" "$sample"
  echo "CSV export:  $out/$name.csv"
  echo "Report:      $out/$name.tlm"
fi

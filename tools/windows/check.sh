#!/usr/bin/env bash
# The Windows build of the command line, checked under Wine. Run by hand (./test.sh does not):
#   tools/windows/check.sh
# Installs the MinGW-w64 toolchain, Wine and GoogleTest's sources when missing; cross-compiles
# the plain-C++ parts (cmake/mingw-w64-x86_64.cmake) into build-windows/; runs their tests under
# Wine; then runs both programs and the sample generator under Wine and the same from a
# headless Linux build (build-linux-cli/), and compares their outputs byte for byte.
set -euo pipefail
cd "$(dirname "$0")/../.."

packages=(cmake ninja-build g++ g++-mingw-w64-x86-64-posix wine wine64 googletest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || command -v wine)
work=$(mktemp -d)
export WINEDEBUG=-all WINEPREFIX=$work/wineprefix
cleanup() {
  WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The same locale for both builds; the decimal comma is compared further down.
export LC_ALL=C.UTF-8
unset LANG LC_NUMERIC

jobs=$(nproc)
echo "== Windows build (build-windows/)"
cmake --no-warn-unused-cli -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" -DORVANTA_GUI=OFF -DORVANTA_WERROR=ON \
  -DORVANTA_NETWORK=OFF -DORVANTA_ARCHIVE=OFF \
  -DORVANTA_GTEST_SOURCE=/usr/src/googletest >/dev/null
cmake --build build-windows -j "$jobs"
echo "== Linux build without the window (build-linux-cli/)"
cmake -S . -B build-linux-cli -G Ninja -DORVANTA_GUI=OFF -DORVANTA_TESTS=OFF \
  -DORVANTA_WERROR=ON >/dev/null
cmake --build build-linux-cli -j "$jobs"

echo "== Tests under Wine"
"$wine" wineboot -i >/dev/null 2>&1 || true
status=0
log=build-windows/ctest-wine.log
ctest --test-dir build-windows -V >"$log" 2>&1 || status=1
grep -E '^[0-9]+/[0-9]+ Test|tests passed' "$log" || true
# GoogleTest's closing lines of every binary: "N: [  PASSED  ] 12 tests." and the like.
count() {
  { grep -oE "^[0-9]+: \[  $1 *\] [0-9]+ tests?[.,]" "$log" || true; } |
    awk '{s += $(NF - 1)} END {print s + 0}'
}
passed=$(count PASSED)
skipped=$(count SKIPPED)
failed=$(count FAILED)
echo "GoogleTest cases under Wine: $passed passed, $failed failed, $skipped skipped (log: $log)"
if [[ $status -ne 0 ]]; then
  grep -E '\[  FAILED  \]|Failure' "$log" | head -40 || true
fi

echo "== Outputs of Windows and Linux compared"
out=$work/out
mkdir -p "$out/linux" "$out/windows"
compared=0
differing=0
# compare NAME PROGRAM ARGUMENTS...: the program under Wine and on Linux, each writing into its
# own folder (OUT in the arguments) and its standard output to NAME.stdout there; the exit
# statuses must agree, and NAME (when written) and NAME.stdout must be equal. Standard input is
# the file STDIN names, else empty.
compare() {
  local name=$1 program=$2
  shift 2
  local linux_args=("${@//OUT/$out/linux}") windows_args=("${@//OUT/$out/windows}")
  local linux_status=0 windows_status=0
  "build-linux-cli/bin/$program" "${linux_args[@]}" <"${STDIN:-/dev/null}" \
    >"$out/linux/$name.stdout" 2>"$out/linux/$name.err" || linux_status=$?
  "$wine" "build-windows/bin/$program.exe" "${windows_args[@]}" <"${STDIN:-/dev/null}" \
    >"$out/windows/$name.stdout" 2>"$out/windows/$name.err" || windows_status=$?
  compared=$((compared + 1))
  local file what=""
  [[ $linux_status -eq $windows_status ]] ||
    what="exit status $linux_status on Linux, $windows_status on Windows"
  for file in "$name" "$name.stdout"; do
    [[ -e $out/linux/$file || -e $out/windows/$file ]] || continue
    cmp -s "$out/linux/$file" "$out/windows/$file" ||
      what="$what $(cmp "$out/linux/$file" "$out/windows/$file" 2>&1 | head -1)"
  done
  if [[ -n $what ]]; then
    echo "DIFFERENT $name:$what"
    differing=$((differing + 1))
  else
    local bytes=0
    if [[ -e $out/linux/$name ]]; then
      bytes=$(wc -c <"$out/linux/$name")
    fi
    echo "same $name ($bytes bytes, standard output $(wc -c <"$out/linux/$name.stdout") bytes," \
      "exit status $linux_status)"
  fi
}
compare beacon.csv orvanta1_beacon --csv samples/beacon_pass.txt --output OUT/beacon.csv
compare beacon.tlm orvanta1_beacon --tlm --record 7 samples/beacon_pass.txt --output OUT/beacon.tlm
compare adcs.csv orvanta1_adcs --csv samples/adcs_pass.txt --output OUT/adcs.csv
compare adcs.tlm orvanta1_adcs --tlm --record 3 samples/adcs_pass.txt --output OUT/adcs.tlm
compare beacon-frames.log orvanta1_beacon --csv samples/beacon_pass.txt --output OUT/b.csv \
  --frame-log OUT/beacon-frames.log
# A second export over the first replaces it (Windows' rename refuses an existing file).
compare beacon.csv orvanta1_beacon --csv samples/beacon_pass.txt --output OUT/beacon.csv
compare mixed.txt orvanta1_samplegen --mode mixed --frames 400 --seed 7 --output OUT/mixed.txt
compare mixed-stdout.txt orvanta1_samplegen --mode adcs --frames 50 --seed 3
compare mixed.csv orvanta1_beacon --csv OUT/mixed.txt --output OUT/mixed.csv
compare summary.txt orvanta1_adcs --summary samples/adcs_pass.txt
# Standard input and output byte for byte: no CR LF translation, no stop at a Ctrl+Z byte.
STDIN=samples/beacon_pass.txt compare stdin.csv orvanta1_beacon --csv -
LC_ALL=de_DE.UTF-8 compare beacon-comma.csv orvanta1_beacon --csv samples/beacon_pass.txt \
  --output OUT/beacon-comma.csv
LC_ALL=de_DE.UTF-8 compare adcs-comma.tlm orvanta1_adcs --tlm samples/adcs_pass.txt \
  --output OUT/adcs-comma.tlm
echo "Outputs compared: $compared, different: $differing"

if [[ $status -ne 0 || $failed -ne 0 || $differing -ne 0 || $passed -eq 0 ]]; then
  echo "tools/windows/check.sh: FAILED"
  exit 1
fi
echo "tools/windows/check.sh: all passed"

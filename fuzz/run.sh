#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ into build-fuzz/ and runs each of them for a
# bounded time; fails when a target finds a crash, a sanitizer report, a failed check or a hang.
#
#   fuzz/run.sh                           every target for FUZZ_SECONDS (default 30) seconds
#   fuzz/run.sh reader_adcs_fuzz          one target
#
# Longer runs (what each target finds is kept in build-fuzz/corpus/<target>/ and seeds the
# next run; a crash leaves its input in build-fuzz/artifacts/):
#
#   FUZZ_SECONDS=3600 nice -n 19 fuzz/run.sh reader_beacon_fuzz
#
# A crash input replays with: build-fuzz/<target> build-fuzz/artifacts/<file>
# Without clang++ it says so and exits 0.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(reader_beacon_fuzz reader_adcs_fuzz settings_fuzz value_format_fuzz kiss_fuzz
         hex_lines_fuzz satnogs_fuzz)
if [[ $# -gt 0 ]]; then
  targets=("$@")
fi
seconds="${FUZZ_SECONDS:-30}"
max_len="${FUZZ_MAX_LEN:-65536}"
build=build-fuzz

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz/run.sh: clang++ not found; the fuzz targets are not built or run"
  exit 0
fi

generator=()
if command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
# A folder configured by the fuzz targets' former project of their own is set up afresh (the
# corpus and the artifacts stay).
if [[ -f $build/CMakeCache.txt ]] &&
   grep -q '^CMAKE_HOME_DIRECTORY:INTERNAL=.*/fuzz$' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
echo "== fuzz targets: build ($build)"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all"
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DORVANTA_FUZZ=ON -DORVANTA_GUI=OFF -DORVANTA_NETWORK=OFF -DORVANTA_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link $sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# The samples are seeds of the reader targets too.
mkdir -p "$build/samples"
find samples -maxdepth 1 -type f -name '*.txt' -exec cp -f {} "$build/samples/" \; \
  2>/dev/null || true

mkdir -p "$build/artifacts"
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  seeds=("fuzz/corpus/$target")
  length="$max_len"
  if [[ "$target" == value_format_fuzz ]]; then
    length=1024  # nine bytes make a value: a hundred values a run
  fi
  options=(-max_len="$length" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048
           -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-")
  case "$target" in
    reader_*)
      options+=(-dict=fuzz/capture_log.dict)
      seeds+=("$build/samples")
      ;;
  esac
  echo "== fuzzing $target for ${seconds} s"
  log="$build/$target.log"
  if ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
     UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
     "$build/$target" "${options[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$log" || true
  else
    status=1
    tail -n 60 "$log"
    echo "fuzz/run.sh: $target failed; the input is in $build/artifacts/, the log in $log"
  fi
done
exit "$status"

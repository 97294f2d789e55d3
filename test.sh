#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   ./test.sh            all of it: format check, build, tests, sanitizer build and tests,
#                        short fuzzing runs when clang is present
#   ORVANTA_QUICK=1 ./test.sh   only the format check, the build and the tests
set -euo pipefail
cd "$(dirname "$0")"

tools/install_deps.sh

echo "== format check"
mapfile -t sources < <(find core profiles viewer outputs apps tools tests bench fuzz \
  -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)
clang-format --dry-run --Werror "${sources[@]}"

export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fi
jobs=$(nproc)

echo "== build"
cmake -S . -B build -G Ninja -DORVANTA_WERROR=ON -DORVANTA_TESTS=ON >/dev/null
cmake --build build -j "$jobs"

echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"

if [[ "${ORVANTA_QUICK:-0}" == 1 ]]; then
  exit 0
fi

echo "== sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer) and tests"
cmake -S . -B build-asan -G Ninja -DORVANTA_GUI=OFF -DORVANTA_WERROR=ON \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [[ -x fuzz/run.sh ]]; then
  echo "== fuzzing (bounded)"
  fuzz/run.sh
fi

#!/usr/bin/env bash
# Every test: installs what is missing, configures, builds, installs into a
# staging prefix, runs the C++ tests (ctest) and the Python tests (pytest)
# against the installed tree.
#   scripts/test.sh          release build in build/
#   scripts/test.sh --asan   AddressSanitizer + UBSan build in build-asan/ (C++ tests only)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
if [ "${1:-}" = "--asan" ]; then
  cmake --preset asan -G Ninja >/dev/null
  cmake --build build-asan -j "$jobs"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE 'python|qt'
  # The client's own tests, with the sanitizer runtimes preloaded into an
  # interpreter that is not built with them (its own allocations are not
  # checked for leaks). The host's tests run in the release build.
  runtimes="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)"
  VX_BUILD_DIR="$PWD/build-asan" VEXMONT_UI=batch LD_PRELOAD="$runtimes" \
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
    /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/python/test_client.py tests/python/test_client_hostile.py
  exit 0
fi
cmake --preset release -G Ninja >/dev/null
cmake --build build -j "$jobs"
stage="$PWD/build/stage"
rm -rf "$stage"
cmake --install build --prefix "$stage" >/dev/null
ctest --test-dir build --output-on-failure -j "$jobs" -LE python
VX_PREFIX="$stage" VX_BUILD_DIR="$PWD/build" QT_QPA_PLATFORM=offscreen VEXMONT_UI=batch \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/python

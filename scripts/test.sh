#!/usr/bin/env bash
# Every test: installs what is missing, configures, builds, installs into a
# staging prefix, runs the C++ tests (ctest) and the Python tests (pytest)
# against the installed tree.
#   scripts/test.sh          release build in build/
#   scripts/test.sh --asan   AddressSanitizer + UBSan build in build-asan/ (C++, Qt and Python tests)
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
  # The Qt presenter, offscreen; fontconfig keeps its cache to the end.
  LSAN_OPTIONS="suppressions=$PWD/tests/qt/lsan.supp" QT_QPA_PLATFORM=offscreen \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -L qt
  # The Python tests load the sanitized engine into Debian's interpreter,
  # which is not built with it: the runtime is preloaded, with the C++
  # library so that it finds the exception functions it wraps, and leaks
  # are not looked for in an interpreter that frees nothing at exit.
  LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)" \
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
    VX_BUILD_DIR="$PWD/build-asan" QT_QPA_PLATFORM=offscreen VEXMONT_UI=batch \
    /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/python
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

#!/usr/bin/env bash
# The main job: installs what is missing, builds, installs the engine under
# PREFIX (default /usr/local), registers it for the current user and runs the
# reference host on the example survey (outputs in OUT, default
# ./example-output).
set -euo pipefail
cd "$(dirname "$0")/.."
PREFIX="${PREFIX:-/usr/local}"
bash scripts/deps.sh
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
cmake --preset release -G Ninja -DCMAKE_INSTALL_PREFIX="$PREFIX" >/dev/null
cmake --build build -j "$jobs"
# Install through sudo only when the prefix is not ours to write.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  probe="$PREFIX"
  while [ ! -e "$probe" ]; do probe=$(dirname "$probe"); done
  if [ ! -w "$probe" ] || { [ -d "$PREFIX/lib" ] && [ ! -w "$PREFIX/lib" ]; }; then SUDO="sudo"; fi
fi
$SUDO cmake --install build >/dev/null
echo "Installed under $PREFIX"
# Registration goes into the current user's settings store.
"$PREFIX/bin/vxregsvr" /s /i "$PREFIX/lib/libvxmt60.so"
echo "Registered vexmont6.vxmt6 in ${VEXMONT_HKCU:-${XDG_CONFIG_HOME:-$HOME/.config}/vexmont6/registry.db}"
# The example survey: its terrain model, contours in two orders and a picture.
VEXMONT="$PREFIX/bin/vexmont" bash examples/run_example.sh "${OUT:-$PWD/example-output}"

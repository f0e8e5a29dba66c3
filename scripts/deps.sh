#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the main job need,
# when they are missing. Runs apt-get through sudo for a normal user.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev
  pybind11-dev python3-dev python3-numpy python3-pytest
  qt6-base-dev libgl-dev
  python3-scipy python3-matplotlib python3-ezdxf
  libcgal-dev libexpat1-dev python3-gdal
  chromium python3-shapely
  clang-14 libclang-rt-14-dev python3-hypothesis
  python3-tqdm
)
# Node.js and npm come with the machine on most of ours; Debian's otherwise.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# three.js for the host's 3D view and Playwright for its browser test, from
# the npm registry, as the lock file pins them.
viewer="$(dirname "$0")/../hostdxf/viewer"
if [ ! -f "$viewer/node_modules/three/build/three.core.js" ] || [ "$viewer/package-lock.json" -nt "$viewer/node_modules/.package-lock.json" ]; then
  (cd "$viewer" && npm ci --no-audit --no-fund --loglevel=error)
fi

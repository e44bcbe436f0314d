#!/usr/bin/env bash
# Builds the Debian packages skewer-dash and skewer-server into build/package/packages/.
# Install them with: sudo apt-get install ./build/package/packages/*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)"
(cd build/package && cpack -G DEB >/dev/null)
ls -1 build/package/packages/*.deb

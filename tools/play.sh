#!/usr/bin/env bash
# Builds the game (release) and starts it in a window. Arguments go to the game, for example
# --autoplay. Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target skewer-dash
exec build/release/src/app/skewer-dash "$@"

#!/usr/bin/env bash
# Writes a screenshot of every screen and state of the game (the run: stage, hit, failure, offer,
# game over, boss intro, each boss, boss defeated, pause, the advertisement and the banner; home
# with and without the first launch's card, the shop, both settings screens, more games, the
# account pages, the cash-out page with its ways, its pending request and history, every popup
# kind and the offerwall) into build/gallery/<width>x<height>/, for windows
# of 450x800, 900x600, 300x1000 and the smallest, 240x400 (or the sizes given as arguments, such
# as 720x1280). Runs the real scenes in a window on a virtual display
# (Xvfb) with SDL's software renderer: the same scenes as the screenshot tests. Then every page of
# the operators' console, as headless Chromium shows it during the browser test, into
# build/gallery/console/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset ci >/dev/null
cmake --build --preset ci -j4 --target test_scenes_window test_server
sizes="${*:-450x800 900x600 300x1000 240x400}"
out="$PWD/build/gallery"
rm -rf "$out"
mkdir -p "$out"
SKEWER_GALLERY_DIR="$out" SKEWER_GALLERY_SIZES="$sizes" \
  LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0" \
  build/ci/tests/scenes/window/test_scenes_window --gtest_filter='*GalleryTest.*' --gtest_brief=1 >"$out/log.txt" 2>&1 || {
    tail -40 "$out/log.txt" >&2
    exit 1
  }
mkdir -p "$out/console"
SKEWER_CONSOLE_GALLERY_DIR="$out/console" \
  LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0" \
  build/ci/tests/server/test_server --gtest_filter='ConsoleTest.AnOperatorRunsTheServiceInABrowser' --gtest_brief=1 \
  >"$out/console/log.txt" 2>&1 || {
    tail -40 "$out/console/log.txt" >&2
    exit 1
  }
find "$out" -name '*.png' | sort

#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# ImageMagick turns player screenshots into text for the player tests.
bash scripts/install-deps.sh imagemagick
# The independent SWF player (Ruffle in headless Chromium) beside the project;
# without it the player tests skip. Its packages go into a folder of this
# build's own, so nothing else on the machine shares (or breaks) them.
export SWFRENDER_HOME="$PWD/build-test/swfrender"
player=../shared/tools/swfrender/setup.sh
if [ -f "$player" ]; then
  bash "$player" || echo "warning: the SWF player could not be set up; player tests will skip" >&2
fi
bash scripts/build.sh build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
cd build-test
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" --timeout 600

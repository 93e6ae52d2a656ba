#!/usr/bin/env bash
# Installs what is missing, builds the program and converts the sample GIF.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF
./build/app/quorvane samples/sample.gif

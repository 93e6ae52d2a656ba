#!/usr/bin/env bash
# Installs the Ruffle web player that `quorvane-cli --html` copies beside its
# pages (npm package @ruffle-rs/ruffle, pinned) into BUILD_DIR/ruffle-npm,
# where CMake finds it on the next configure.
# Usage: scripts/fetch-ruffle.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mkdir -p "$build/ruffle-npm"
npm install --prefix "$build/ruffle-npm" --no-save --no-audit --no-fund @ruffle-rs/ruffle@0.6.0

#!/bin/sh
# Installs what the fuzz targets need beyond the normal build: clang and its
# runtime libraries with libFuzzer (Debian bookworm: clang 14).
set -eu
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get install -y --no-install-recommends clang libclang-rt-14-dev

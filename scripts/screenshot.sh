#!/usr/bin/env bash
# Takes data/screenshot.png: the window under Xvfb, opened on samples/ with
# private settings, captured with ImageMagick's import.
# Usage: scripts/screenshot.sh [BUILD_DIR]   (default: build)
# Needs xvfb-run (xvfb), xwininfo (x11-utils) and import (imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program=$PWD/$build/app/quorvane
# A home of its own inside the build folder, with the samples in it.
home=$PWD/$build/screenshot-home
rm -rf "$home"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config/Olvenda" "$home/Animations" "$home/Movies"
cp samples/*.gif "$home/Animations/"
cat > "$home/.config/Olvenda/Quorvane.conf" <<CONF
[1.0]
LastDir=$home/Animations
OutputFolder=$home/Movies
CONF
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  HOME="$1" XDG_CONFIG_HOME="$1/.config" "$2" & pid=$!
  for _ in $(seq 100); do
    xwininfo -name Quorvane >/dev/null 2>&1 && break
    sleep 0.2
  done
  sleep 3
  id=$(xwininfo -name Quorvane | sed -n "s/.*Window id: \(0x[0-9a-f]*\).*/\1/p")
  import -window "$id" "$3"
  kill "$pid"
  wait "$pid" || true' bash "$home" "$program" "$PWD/data/screenshot.png"
echo data/screenshot.png

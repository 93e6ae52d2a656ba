#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from data/icons/quorvane.svg
# (rsvg-convert, Debian package librsvg2-bin). The PNGs are committed; run this
# again after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
for size in 16 24 32 48 64 128 256 512; do
  rsvg-convert --width "$size" --height "$size" --output "quorvane-$size.png" quorvane.svg
done

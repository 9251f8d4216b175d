#!/usr/bin/env bash
# Renders the PNG application icons from quorix.svg. The PNGs are committed, so
# building needs no SVG renderer; run this after changing the SVG.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 48 128; do
    rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio quorix.svg --output "quorix-$size.png"
done

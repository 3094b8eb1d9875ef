#!/usr/bin/env bash
# Renders the PNG icons from kestrin.svg; run it after changing the drawing
# and commit the PNGs with it (building needs no SVG renderer). Needs
# rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for size in 16 24 32 48 64 128 256 512; do
  rsvg-convert -w "$size" -h "$size" kestrin.svg -o "kestrin-$size.png"
done

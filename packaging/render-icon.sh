#!/bin/sh
# Renders the 256 x 256 PNG icon from the SVG (ImageMagick). Run after changing the SVG and
# commit both.
set -eu
cd "$(dirname "$0")"
convert -background none stravikon.svg -resize 256x256 -depth 8 -strip PNG32:stravikon.png

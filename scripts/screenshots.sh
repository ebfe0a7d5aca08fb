#!/bin/sh
# Makes the README's screenshots, docs/screenshots/{main,menu,grid,progress}.png, by running the
# real program headless (stravikon-headless) with key scripts on a small drawing of our own.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: build-shots, configured and built here)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build-shots}")
if [ $# -eq 0 ]; then
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j "$(nproc)" --target stravikon-headless
fi
headless="$build/stravikon-headless"
[ -x "$headless" ] || { echo "screenshots.sh: no $headless" >&2; exit 1; }
command -v convert >/dev/null || { echo "screenshots.sh: ImageMagick's convert is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$here/docs/screenshots"
mkdir -p "$out"

# A small R12 drawing: a LAYER table of nine layers, then enough lines on them for a progress
# bar that advances ten times.
{
    printf '0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n'
    printf '0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n9\n'
    for layer in "0 7 CONTINUOUS" "WALLS 7 CONTINUOUS" "DOORS 3 CONTINUOUS" \
                 "WINDOWS 4 CONTINUOUS" "AXES 1 CENTER" "HIDDEN 8 DASHED" "TEXT 2 CONTINUOUS" \
                 "DIMENSIONS 6 CONTINUOUS" "FURNITURE 5 CONTINUOUS"; do
        set -- $layer
        printf '0\nLAYER\n2\n%s\n70\n0\n62\n%s\n6\n%s\n' "$1" "$2" "$3"
    done
    printf '0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n'
    i=0
    while [ $i -lt 400 ]; do
        for layer in WALLS DOORS WINDOWS AXES; do
            printf '0\nLINE\n8\n%s\n10\n%d.0\n20\n0.0\n11\n%d.0\n21\n10.0\n' "$layer" $i $i
        done
        i=$((i + 4))
    done
    printf '0\nENDSEC\n0\nEOF\n'
} | sed 's/$/\r/' >"$work/DEMO.DXF"

cat >"$work/session.keys" <<'KEYS'
shot:menu                       # the root menu at start
Esc shot:main                   # the main screen behind it
F1 Enter "demo" Enter           # START A NEW TEMPLATE from DEMO.DXF
Down Del "WALL-EXT" Enter       # the TO names of WALLS and DOORS retyped
Down Del "DOOR-INT" Enter
shot:grid
F1 Down Down Enter "demo" Enter # EDIT A DXF FILE: the progress bar in the frames
Space
F1 5xDown Enter "y" Enter       # QUIT STRAVIKON
KEYS

mkdir -p "$work/shots" "$work/frames"
(cd "$work" && "$headless" --shots "$work/shots" --frames "$work/frames" session.keys) || rc=$?
[ "${rc:-1}" -eq 1 ] || { echo "screenshots.sh: the session ended with exit code ${rc:-0}" >&2; exit 1; }

for name in main menu grid; do
    cp "$work/shots/$name.png" "$out/$name.png"
done

# The progress bar lies at y = maxy/2 + 40 .. + 50 from x = maxx/2 - 100 and grows by 20 pixels at
# each tenth: take the first frame in which it is half-way, at 100 pixels or more.
best=""
for frame in $(ls "$work/frames" | sort -V); do
    yellow=$(convert "$work/frames/$frame" -crop 200x1+219+284 +repage -depth 8 txt:- | grep -ci ' #FFFF55' || true)
    if [ "$yellow" -ge 100 ] && [ "$yellow" -lt 200 ]; then best=$frame; break; fi
done
[ -n "$best" ] || { echo "screenshots.sh: no frame shows the bar part-way" >&2; exit 1; }
cp "$work/frames/$best" "$out/progress.png"
echo "screenshots.sh: wrote main, menu, grid and progress (frame $best) to $out"

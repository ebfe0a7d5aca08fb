#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders the hicolor PNG icons: 48 to 256 px from stravikon.svg (rsvg-convert, Debian package
# librsvg2-bin), 16 and 32 px from the pixel drawings icon-16.txt and icon-32.txt (a picture
# scaled down that far is a blur), and the window icon built into the program
# (platform/sdl/window_icon.h, from the 48 px one). Run after changing any of them and commit
# the results.
set -eu
cd "$(dirname "$0")"
mkdir -p icons
for size in 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" stravikon.svg -o "icons/stravikon-$size.png"
done
for size in 16 32; do
python3 - "icon-$size.txt" "icons/stravikon-$size.png" <<'PY'
import struct, sys, zlib
colours = {'.': (0, 0, 0, 0), 'K': (0, 0, 0, 255), 'B': (0, 0, 0xaa, 255), 'W': (255, 255, 255, 255),
           'Y': (255, 255, 0x55, 255), 'L': (0xaa, 0xaa, 0xaa, 255), 'D': (0x55, 0x55, 0x55, 255),
           'R': (255, 0x55, 0x55, 255)}
rows = [line.rstrip('\n') for line in open(sys.argv[1]) if not line.startswith('#')]
width, height = len(rows[0]), len(rows)
raw = b''.join(b'\0' + bytes(v for c in row for v in colours[c]) for row in rows)
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
       chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
open(sys.argv[2], 'wb').write(png)
PY
done

# The window's own icon, built into the program: the 48 px picture as RGBA bytes.
convert icons/stravikon-48.png -depth 8 rgba:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
assert len(data) == 48 * 48 * 4
print("// SPDX-License-Identifier: MIT")
print("// Made by packaging/render-icons.sh from packaging/icons/stravikon-48.png: do not edit.")
print("#pragma once")
print("")
print("inline constexpr int window_icon_size = 48;")
print("// Row by row from the top, four bytes a pixel: red, green, blue, alpha.")
print("inline constexpr unsigned char window_icon_rgba[48 * 48 * 4] = {")
for i in range(0, len(data), 16):
    print("    " + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",")
print("};")
' > ../platform/sdl/window_icon.h

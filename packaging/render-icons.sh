#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders the hicolor PNG icons: 32 to 256 px from stravikon.svg (rsvg-convert, Debian package
# librsvg2-bin), 16 px from the pixel drawing icon-16.txt. Run after changing either and commit
# the PNGs in icons/.
set -eu
cd "$(dirname "$0")"
mkdir -p icons
for size in 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" stravikon.svg -o "icons/stravikon-$size.png"
done
python3 - icon-16.txt icons/stravikon-16.png <<'PY'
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

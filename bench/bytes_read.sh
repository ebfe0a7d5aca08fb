#!/bin/sh
# SPDX-License-Identifier: MIT
# How many bytes one `stravikon-batch apply` reads of its drawing, per byte of the drawing: the
# results of read and pread64 and the lengths of the file mappings made after the drawing is
# first opened, counted by strace over every thread. The drawing is copied to a scratch folder
# and rewritten there; the original is left alone.
#
#   bench/bytes_read.sh BATCH TEMPLATE DRAWING [OPTIONS...]
#   bench/bytes_read.sh build/stravikon-batch office.tmp /tmp/r2000.dxf --dry-run
set -eu
if [ $# -lt 3 ]; then
    echo "usage: bench/bytes_read.sh BATCH TEMPLATE DRAWING [OPTIONS...]" >&2
    exit 2
fi
batch=$1 template=$2 drawing=$3
shift 3
work=$(mktemp -d "${TMPDIR:-/tmp}/bytes-read.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cp "$drawing" "$work/run.dxf"
strace -f -qq -e trace=openat,read,pread64,mmap -o "$work/trace" "$batch" apply -q "$@" "$template" "$work/run.dxf"
size=$(stat -c %s "$drawing")
# A call another thread cut in on is logged in two lines: its result is on the "resumed" one.
awk -v size="$size" '
    /run\.dxf/ && /openat/ { on = 1 }
    on && (/ (read|pread64)\(/ || /<\.\.\. (read|pread64) resumed>/) { if ($NF ~ /^[0-9]+$/) total += $NF }
    on && /mmap\(/ && /PROT_READ, MAP_PRIVATE, / { split($0, a, ","); gsub(/ /, "", a[2]); total += a[2] }
    END { printf "%.2f bytes read per byte of the drawing\n", total / size }' "$work/trace"

#!/bin/sh
# stravikon-batch over an archive of drawings beside a shell loop that copies each drawing and
# renames the copy over it, with one sync at the end (no crash safety at all), in one run on
# the same machine, rounds interleaved. Prints each side's time and the ratio loop / tool
# (above 1: the tool is faster).
#
#   bench/batch_bench.sh BATCH COUNT KIB [ROUNDS] [DIR] [-- TOOL OPTIONS...]
#   bench/batch_bench.sh build/stravikon-batch 20000 5 3            # many small drawings
#   bench/batch_bench.sh build/stravikon-batch 2000 50 3
#   bench/batch_bench.sh build/stravikon-batch 200 30720 1 /var/tmp -- -j 15
#
# DIR (default: $TMPDIR or /tmp) must lie on a real disk for the flushes to mean anything; the
# archive needs twice COUNT x KIB of room there. Each drawing has a header with $CLAYER, a
# table of 20 layers and LINE and TEXT entities on them, some with their own colour; the
# template sends every layer elsewhere. With LAYOUT=r2000 in the environment the drawings carry
# $ACADVER AC1015 and subclass markers, so that the tool reads them by group code.
set -eu
batch=$1 count=$2 kib=$3
shift 3
rounds=3 dir=${TMPDIR:-/tmp}
if [ $# -gt 0 ] && [ "$1" != "--" ]; then rounds=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" != "--" ]; then dir=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" = "--" ]; then shift; fi
work=$(mktemp -d "$dir/batch-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# One drawing of about KIB KiB, CR LF line ends.
awk -v kib="$kib" -v layout="${LAYOUT:-r12}" -f "$(dirname "$0")/small_drawing.awk" > "$work/one.dxf"
i=1
while [ $i -le 20 ]; do
    printf 'LAYER_%02d\r\nCONTINUOUS\r\n%d\r\nA-LAYER-%02d\r\nHIDDEN\r\n%d\r\n' $i $i $i $((i % 9 + 1))
    i=$((i + 1))
done > "$work/office.tmp"

make_copies() { # DIR
    mkdir -p "$1"
    awk -v n="$count" -v dir="$1" 'BEGIN { for (i = 1; i <= n; i++) printf "%s/d%06d.dxf\n", dir, i }' |
        xargs -n 1000 sh -c 'for f; do cp "'"$work"'/one.dxf" "$f"; done' sh
}

now() { date +%s.%N; }
loop_total=0 tool_total=0
r=1
while [ $r -le "$rounds" ]; do
    rm -rf "$work/a" "$work/b"
    make_copies "$work/a"; make_copies "$work/b"; sync
    t0=$(now)
    for f in "$work"/b/*.dxf; do cp "$f" "$f.tmp" && mv "$f.tmp" "$f"; done; sync
    t1=$(now)
    "$batch" apply -q "$@" "$work/office.tmp" -r "$work/a"
    t2=$(now)
    loop=$(echo "$t1 - $t0" | bc) tool=$(echo "$t2 - $t1" | bc)
    printf 'round %d: loop %.3f s, stravikon-batch %.3f s, ratio %.2f\n' $r "$loop" "$tool" "$(echo "$loop / $tool" | bc -l)"
    loop_total=$(echo "$loop_total + $loop" | bc) tool_total=$(echo "$tool_total + $tool" | bc)
    r=$((r + 1))
done
printf '%d drawings of %d KiB: loop %.3f s, stravikon-batch %.3f s, %.2f x the loop (%.0f drawings/s)\n' \
    "$count" "$(( $(wc -c < "$work/one.dxf") / 1024 ))" "$loop_total" "$tool_total" \
    "$(echo "$loop_total / $tool_total" | bc -l)" "$(echo "$count * $rounds / $tool_total" | bc -l)"

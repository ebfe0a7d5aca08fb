#!/bin/sh
# One drawing applied in place against a safe copy-and-replace of the same file
# (cp F F.new && sync F.new && mv F.new F), each tool given side by side, rounds interleaved.
# Prints the median of each and its speed as a ratio to the copy's (copy time / tool time;
# above 1: the tool is faster).
#
#   bench/inplace_bench.sh MAKE_DRAWING MEGABYTES ROUNDS DIR BATCH [BATCH...] [-- OPTIONS]
#   bench/inplace_bench.sh build/make_drawing 300 5 /var/tmp build/stravikon-batch old/stravikon-batch
#   LAYOUT=r2000 bench/inplace_bench.sh build/make_drawing 30 5 /tmp build/stravikon-batch
#
# Before each timed run the drawing is put back from a master copy and flushed (not timed), so
# that each run starts from the same bytes on disk. With LAYOUT=r2000 the drawing has today's
# layout and goes by group code. DIR must lie on a real disk.
set -eu
make=$1 mb=$2 rounds=$3 dir=$4
shift 4
tools=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do tools="$tools $1"; shift; done
if [ $# -gt 0 ]; then shift; fi
work=$(mktemp -d "$dir/inplace-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
if [ "${LAYOUT:-r12}" = r2000 ]; then "$make" "$work/master.dxf" "$mb" --r2000 >/dev/null; else "$make" "$work/master.dxf" "$mb" >/dev/null; fi
i=0
while [ $i -lt 50 ]; do
    printf 'LAYER_%03d\r\nCONTINUOUS\r\n7\r\nA-LAYER-%03d\r\nCONTINUOUS\r\n%d\r\n' $i $i $((i % 9 + 1))
    i=$((i + 1))
done > "$work/office.tmp"
now() { date +%s.%N; }
fresh() { cp "$work/master.dxf" "$work/plan.dxf"; sync "$work/plan.dxf"; }
r=1
while [ $r -le "$rounds" ]; do
    fresh; t0=$(now); cp "$work/plan.dxf" "$work/plan.new" && sync "$work/plan.new" && mv "$work/plan.new" "$work/plan.dxf"; t1=$(now)
    echo "copy $(echo "$t1 - $t0" | bc)" >> "$work/times"
    k=0
    for tool in $tools; do
        k=$((k + 1))
        fresh; t0=$(now); "$tool" apply -q "$@" "$work/office.tmp" "$work/plan.dxf"; t1=$(now)
        echo "tool$k $(echo "$t1 - $t0" | bc)" >> "$work/times"
    done
    r=$((r + 1))
done
median() { grep "^$1 " "$work/times" | cut -d' ' -f2 | sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
copy=$(median copy)
echo "$mb MB (${LAYOUT:-r12}), $rounds rounds: copy-and-replace $copy s"
k=0
for tool in $tools; do
    k=$((k + 1))
    t=$(median tool$k)
    echo "  $tool: $t s, $(echo "scale=3; $copy / $t" | bc) x the copy's speed"
done

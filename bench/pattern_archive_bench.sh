#!/bin/sh
# A template of 400 pattern rows against the same template expanded (`stravikon-batch expand`:
# the exact rows the patterns give), each applied to one archive of small drawings by each
# tool given, rounds interleaved (the order of the two templates turned about each round).
# Prints each median and the ratio pattern / expanded (1: the patterns cost nothing).
#
#   bench/pattern_archive_bench.sh COUNT ROUNDS DIR BATCH [BATCH...] [-- OPTIONS]
#   bench/pattern_archive_bench.sh 20000 5 /tmp build/stravikon-batch
#   bench/pattern_archive_bench.sh 20000 5 /tmp build/stravikon-batch old/stravikon-batch -- --output-dir /tmp/out
#   LAYOUT=r2000 bench/pattern_archive_bench.sh 20000 5 /tmp build/stravikon-batch
#
# Each drawing is the one of bench/batch_bench.sh of about 5 KiB (bench/small_drawing.awk:
# 20 layers, layer_01 to layer_20). The pattern template: 399 rows that match none of them, a hundred each of a
# literal head (P12-*), a leading star and a literal the names lack (*-Q12-*), stars between
# letters (*A*L*12*X) and question marks (LAYER_??-P12), then LAYER_* to A-LAYER-*, which
# takes every layer. OPTIONS (default --dry-run) go to every apply, after `apply -q -r`; with
# LAYOUT=r2000 the drawings carry $ACADVER AC1015 and are read by group code. Before timing,
# each tool's translation of one drawing with either template is checked to be the same bytes.
set -eu
count=$1 rounds=$2 dir=$3
shift 3
tools=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do tools="$tools $1"; shift; done
if [ $# -gt 0 ]; then shift; fi
[ $# -gt 0 ] || set -- --dry-run
[ -n "$tools" ] || { echo "usage: $0 COUNT ROUNDS DIR BATCH [BATCH...] [-- OPTIONS]" >&2; exit 2; }
work=$(mktemp -d "$dir/pattern-archive-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

awk -v kib=5 -v layout="${LAYOUT:-r12}" -f "$(dirname "$0")/small_drawing.awk" > "$work/one.dxf"
awk 'BEGIN {
    ORS = "\r\n"
    for (k = 0; k < 399; k++) {
        kind = k % 4
        from = kind == 0 ? "P" k "-*" : kind == 1 ? "*-Q" k "-*" : kind == 2 ? "*A*L*" k "*X" : "LAYER_??-P" k
        print from; print "*"; print "*"; print "N" k "-*"; print "*"; print "*"
    }
    print "LAYER_*"; print "*"; print "*"; print "A-LAYER-*"; print "HIDDEN"; print "*"
}' > "$work/pattern.tmp"
first=${tools# }
first=${first%% *}
"$first" expand -q "$work/pattern.tmp" "$work/one.dxf" "$work/expanded.tmp"
for tool in $tools; do
    "$tool" apply -q -o "$work/by-pattern.dxf" "$work/pattern.tmp" "$work/one.dxf"
    "$tool" apply -q -o "$work/by-expanded.dxf" "$work/expanded.tmp" "$work/one.dxf"
    cmp -s "$work/by-pattern.dxf" "$work/by-expanded.dxf" || { echo "$tool: the two templates give different bytes" >&2; exit 1; }
done
mkdir "$work/archive"
awk -v n="$count" -v dir="$work/archive" 'BEGIN { for (i = 1; i <= n; i++) printf "%s/d%06d.dxf\n", dir, i }' |
    xargs -n 1000 sh -c 'for f; do cp "'"$work"'/one.dxf" "$f"; done' sh

now() { date +%s.%N; }
run() { # NAME TOOL TEMPLATE [OPTIONS]
    name=$1 tool=$2 template=$3
    shift 3
    t0=$(now)
    "$tool" apply -q -r "$@" "$template" "$work/archive"
    t1=$(now)
    echo "$name $(echo "$t1 - $t0" | bc)" >> "$work/times"
}
r=1
while [ $r -le "$rounds" ]; do
    k=0
    for tool in $tools; do
        k=$((k + 1))
        if [ $((r % 2)) -eq 1 ]; then
            run "pattern$k" "$tool" "$work/pattern.tmp" "$@"; run "expanded$k" "$tool" "$work/expanded.tmp" "$@"
        else
            run "expanded$k" "$tool" "$work/expanded.tmp" "$@"; run "pattern$k" "$tool" "$work/pattern.tmp" "$@"
        fi
    done
    r=$((r + 1))
done
median() { grep "^$1 " "$work/times" | cut -d' ' -f2 | sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
echo "$count drawings of $(( $(wc -c < "$work/one.dxf") / 1024 )) KiB (${LAYOUT:-r12}), $rounds rounds, apply -q -r $*:"
k=0
for tool in $tools; do
    k=$((k + 1))
    p=$(median "pattern$k") e=$(median "expanded$k")
    printf '  %s: 400 pattern rows %.3f s, expanded (%d rows) %.3f s, pattern / expanded %.3f\n' "$tool" "$p" \
        $(( $(wc -l < "$work/expanded.tmp") / 6 )) "$e" "$(echo "$p / $e" | bc -l)"
done

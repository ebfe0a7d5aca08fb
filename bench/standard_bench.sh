#!/bin/sh
# stravikon-batch standard beside stravikon-batch check over one archive of drawings, rounds
# interleaved on the same machine. Prints each side's time and the ratio check / standard
# (above 1: standard is faster).
#
#   bench/standard_bench.sh BATCH COUNT KIB [ROUNDS] [DIR] [-- TOOL OPTIONS...]
#   bench/standard_bench.sh build/stravikon-batch 20000 5 3          # many small drawings
#   bench/standard_bench.sh build/stravikon-batch 200 5120 1 -- -j 1 # fewer, larger, one job
#
# Each drawing has a table of 20 layers, half of them named to the US National CAD Standard
# (A-WALL-01 ...), and LINE entities on them up to about KIB KiB; check is given a template
# naming every layer. With LAYOUT=r2000 the drawings carry $ACADVER AC1015 and subclass
# markers (read by group code).
set -eu
batch=$1 count=$2 kib=$3
shift 3
rounds=3 dir=${TMPDIR:-/tmp}
if [ $# -gt 0 ] && [ "$1" != "--" ]; then rounds=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" != "--" ]; then dir=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" = "--" ]; then shift; fi
work=$(mktemp -d "$dir/standard-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

awk -v kib="$kib" -v layout="${LAYOUT:-r12}" 'BEGIN {
    ORS = "\r\n"
    marker = layout == "r2000" ? "100\r\nAcDbEntity\r\n" : ""
    print "  0"; print "SECTION"; print "  2"; print "HEADER"
    if (layout == "r2000") { print "  9"; print "$ACADVER"; print "  1"; print "AC1015" }
    print "  0"; print "ENDSEC"
    print "  0"; print "SECTION"; print "  2"; print "TABLES"; print "  0"; print "TABLE"
    print "  2"; print "LAYER"; print " 70"; print "    20"
    for (i = 1; i <= 20; i++) {
        name[i] = i % 2 ? sprintf("A-WALL-%04d", i) : sprintf("walls_%02d", i)
        printf "  0\r\nLAYER\r\n  2\r\n%s\r\n 70\r\n     0\r\n 62\r\n%6d\r\n  6\r\nCONTINUOUS\r\n", name[i], i
    }
    print "  0"; print "ENDTAB"; print "  0"; print "ENDSEC"
    print "  0"; print "SECTION"; print "  2"; print "ENTITIES"
    size = 1200; n = 0
    while (size < kib * 1024 - 200) {
        n++
        line = sprintf("  0\r\nLINE\r\n%s  8\r\n%s\r\n 10\r\n%d.5\r\n 20\r\n%d.25\r\n 11\r\n%d.0\r\n 21\r\n%d.0\r\n",
                       marker, name[n % 20 + 1], n, n * 2, n * 3, n * 4)
        printf "%s", line; size += length(line)
    }
    print "  0"; print "ENDSEC"; print "  0"; print "EOF"
    for (i = 1; i <= 20; i++) printf "%s\r\nCONTINUOUS\r\n%d\r\n%s\r\nCONTINUOUS\r\n%d\r\n", name[i], i, name[i], i > "/dev/stderr"
}' > "$work/one.dxf" 2> "$work/office.tmp"
mkdir "$work/a"
awk -v n="$count" -v dir="$work/a" 'BEGIN { for (i = 1; i <= n; i++) printf "%s/d%06d.dxf\n", dir, i }' |
    xargs -n 1000 sh -c 'for f; do cp "'"$work"'/one.dxf" "$f"; done' sh
sync

now() { date +%s.%N; }
# Exit 1 (layers that fail, layers not in the template) is the expected outcome of both.
timed() { t0=$(now); "$@" >/dev/null 2>&1 || [ $? -eq 1 ]; t1=$(now); echo "$t1 - $t0" | bc; }
check_total=0 standard_total=0
r=1
while [ $r -le "$rounds" ]; do
    check=$(timed "$batch" check -q "$@" "$work/office.tmp" -r "$work/a")
    standard=$(timed "$batch" standard -q "$@" ncs -r "$work/a")
    printf 'round %d: check %.3f s, standard %.3f s, ratio %.2f\n' $r "$check" "$standard" "$(echo "$check / $standard" | bc -l)"
    check_total=$(echo "$check_total + $check" | bc) standard_total=$(echo "$standard_total + $standard" | bc)
    r=$((r + 1))
done
printf '%d drawings of %d KiB: check %.3f s, standard %.3f s, standard %.2f x as fast as check\n' \
    "$count" "$(( $(wc -c < "$work/one.dxf") / 1024 ))" "$check_total" "$standard_total" \
    "$(echo "$check_total / $standard_total" | bc -l)"

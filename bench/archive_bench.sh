#!/bin/sh
# Archives beyond one machine, measured by hand (never by the tests):
#   1. --files-from with a list of LIST_PATHS paths (default 1,000,000): the peak memory beside
#      that of a list of 1,000, and how soon the first report line comes from a list that is
#      still being written;
#   2. four --shard runs side by side over an archive of COUNT small drawings (default 20,000)
#      beside one -j 4 call over a copy of it;
#   3. --skip-done over the finished archive beside sha256sum over the same files.
#
#   bench/archive_bench.sh BATCH [COUNT] [DIR]
#
# DIR (default: $TMPDIR or /tmp) holds two copies of the archive (COUNT x 5 KiB each).
set -eu
batch=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
count=${2:-20000}
dir=${3:-${TMPDIR:-/tmp}}
list_paths=${LIST_PATHS:-1000000}
work=$(mktemp -d "$dir/archive-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

seconds() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc; }
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

printf 'layer_01\r\nCONTINUOUS\r\n1\r\nA-WALL\r\nCONTINUOUS\r\n2\r\n' > office.tmp
awk 'BEGIN { ORS = "\r\n"
    print "  0"; print "SECTION"; print "  2"; print "ENTITIES"
    for (i = 0; i < 100; i++) { print "  0"; print "LINE"; print "  8"; print "layer_01"; print " 10"; print i ".0" }
    print "  0"; print "ENDSEC"; print "  0"; print "EOF" }' > one.dxf

echo "== 1. --files-from: memory and the first line"
mkdir -p listed
awk -v n="$list_paths" 'BEGIN { for (i = 0; i < n; i++) printf "listed/drawing-%07d.dxf\n", i }' > long.list
head -n 1000 long.list > short.list
cp one.dxf listed/drawing-0000000.dxf
for j in 1 4; do
    short=$(peak_kib "$batch" check -q -j $j --files-from short.list office.tmp || true)
    long=$(peak_kib "$batch" check -q -j $j --files-from long.list office.tmp || true)
    echo "-j $j: peak $long KiB with $list_paths paths, $short KiB with 1000 (ratio $(echo "scale=2; $long / $short" | bc))"
done
mkfifo slow.list
( echo listed/drawing-0000000.dxf; sleep 3; echo listed/drawing-0000001.dxf ) > slow.list &
start=$(seconds)
"$batch" check -q --files-from slow.list --report - office.tmp 2>/dev/null |
    { read -r line; echo "first report line after $(elapsed "$start" "$(seconds)") s of a list whose second path comes after 3 s"; cat > /dev/null; }
wait

echo "== 2. four shards beside one -j 4 call, $count drawings"
mkdir -p a/d b/d
i=0
while [ $i -lt "$count" ]; do
    cp one.dxf "a/d/$i.dxf"
    i=$((i + 1))
done
cp -R a/d b/
(cd b && find d -name '*.dxf' | sort > ../b.list)
sync
start=$(seconds)
(cd a && "$batch" apply -q -j 4 -r --report ../one.jsonl ../office.tmp d)
one=$(elapsed "$start" "$(seconds)")
start=$(seconds)
for k in 1 2 3 4; do
    (cd b && "$batch" apply -q -j 1 --files-from ../b.list --shard $k/4 --report ../shard-$k.jsonl ../office.tmp) &
done
wait
four=$(elapsed "$start" "$(seconds)")
echo "one -j 4 call: $one s; four shards of -j 1 side by side: $four s (ratio four / one $(echo "scale=2; $four / $one" | bc))"

echo "== 3. --skip-done over the finished archive beside sha256sum"
sync
start=$(seconds)
(cd a && "$batch" apply -q -j 1 -r --skip-done ../one.jsonl ../office.tmp d)
skip1=$(elapsed "$start" "$(seconds)")
start=$(seconds)
(cd a && "$batch" apply -q -j 4 -r --skip-done ../one.jsonl ../office.tmp d)
skip4=$(elapsed "$start" "$(seconds)")
start=$(seconds)
(cd a && find d -name '*.dxf' -print0 | xargs -0 sha256sum > /dev/null)
sums=$(elapsed "$start" "$(seconds)")
echo "--skip-done -j 1: $skip1 s, -j 4: $skip4 s; find | xargs sha256sum: $sums s (ratios $(echo "scale=2; $skip1 / $sums" | bc), $(echo "scale=2; $skip4 / $sums" | bc))"

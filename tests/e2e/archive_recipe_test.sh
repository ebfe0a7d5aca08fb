#!/bin/sh
# Runs the GNU parallel recipe and the fan-in of docs/ARCHIVES.md as written, with four local
# job slots (--sshlogin 4/:) in place of the hosts, over a small archive: the shards together
# give the bytes of one call, every drawing is in exactly one shard's report, the totals add
# up, and a second run of the recipe starts no shard again. No network is used.
# Usage: archive_recipe_test.sh SOURCE_DIR STRAVIKON_BATCH. Exit 77: parallel or jq missing.
set -eu
source_dir=$1
batch=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
command -v parallel >/dev/null 2>&1 || { echo "SKIP: GNU parallel is not installed"; exit 77; }
command -v jq >/dev/null 2>&1 || { echo "SKIP: jq is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/archive/drawings/a" "$work/archive/drawings/b c" "$work/one"
ln -s "$batch" "$work/bin/stravikon-batch"
PATH="$work/bin:$PATH"
export PATH HOME="$work"

# The recipe's blocks, as the page gives them.
block() {
    awk -v name="$1" '$0 == "<!-- recipe: " name " -->" { want = 1; next }
        want && /^```/ { if (inside) exit; inside = 1; next } inside { print }' "$source_dir/docs/ARCHIVES.md"
}
block parallel > "$work/parallel.sh"
block fan-in > "$work/fan-in.sh"
[ -s "$work/parallel.sh" ] && [ -s "$work/fan-in.sh" ] || { echo "FAIL: the recipe blocks are missing"; exit 1; }

crlf() { sed 's/$/\r/'; }
printf 'WALLS\nDASHED\n1\nA-WALL\nCONTINUOUS\n2\n' | crlf > "$work/archive/office.tmp"
i=0
while [ $i -lt 40 ]; do
    dir=a; [ $((i % 3)) -eq 0 ] && dir="b c"
    layer=WALLS; [ $((i % 4)) -eq 0 ] && layer=DOORS
    printf '  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n%s\n 10\n%d.0\n  0\nENDSEC\n  0\nEOF\n' "$layer" $i |
        crlf > "$work/archive/drawings/$dir/d$i.dxf"
    i=$((i + 1))
done
cp -R "$work/archive/drawings" "$work/one/drawings"
cp "$work/archive/office.tmp" "$work/one/"
(cd "$work/one" && stravikon-batch apply -q -r office.tmp drawings)

run_recipe() { ARCHIVE="$work/archive" HOSTS=4/: N=4 sh -eu "$work/parallel.sh"; }
run_recipe
if ! diff -r "$work/one/drawings" "$work/archive/drawings" >/dev/null; then
    echo "FAIL: the shards do not give the bytes of one call"; exit 1
fi
names=$(cat "$work"/archive/reports/shard-*.jsonl | jq -r 'select(.drawing) | .drawing' | sort)
if [ "$(printf '%s\n' "$names" | wc -l)" -ne 40 ] || [ -n "$(printf '%s\n' "$names" | uniq -d)" ]; then
    echo "FAIL: each drawing should be in exactly one shard's report:"; printf '%s\n' "$names"; exit 1
fi
totals=$(ARCHIVE="$work/archive" sh -eu "$work/fan-in.sh" | jq -s -c '.[0]')
[ "$totals" = '{"drawings":40,"rewritten":30,"unchanged":10,"skipped":0,"failed":0}' ] ||
    { echo "FAIL: fan-in totals: $totals"; exit 1; }

# Run again: every shard ended well, so none is started and no report grows.
before=$(cat "$work"/archive/reports/shard-*.jsonl | wc -l)
run_recipe
after=$(cat "$work"/archive/reports/shard-*.jsonl | wc -l)
[ "$before" -eq "$after" ] || { echo "FAIL: a second run started shards again"; exit 1; }
echo "PASS"

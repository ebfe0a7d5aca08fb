#!/bin/sh
# SPDX-License-Identifier: MIT
# stravikon-batch of two commits of this repository side by side: each is built (Release, in a
# temporary worktree of its own), then each task is timed with the old build and the new one in
# turn, round after round. Prints each task's median time for both and the ratio new / old
# (below 1: the new commit is faster).
#
#   bench/compare_commits.sh OLD NEW [ROUNDS]        # ROUNDS defaults to 9
#   bench/compare_commits.sh 146a6fb HEAD 7
#   bench/compare_commits.sh 146a6fb 146a6fb         # the same commit twice: the noise
#
# The tasks (the drawings made with the old commit's make_drawing, so both builds read the same
# bytes; a 50-row template, ten of its rows merging their layers into names other rows make):
#   r12 30 MiB -o       apply -o of an R12 drawing of 30 MiB (read line by line)
#   r2000 30 MiB -o     apply -o of a drawing of 30 MiB in today's layout (read by group code)
#   archive r12         apply -r in place over 1,000 R12 drawings of 13 KiB
#   archive r2000       apply -r in place over 1,000 drawings of 34 KiB in today's layout
# Before each timed run its output is removed or its archive put back from a master copy and
# flushed to disk, not timed. The work goes to a folder under $TMPDIR (or /tmp), about 250 MiB;
# the worktrees and every file are removed at the end. Set JOBS to build with other than -j 6.
set -eu
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: bench/compare_commits.sh OLD NEW [ROUNDS]" >&2
    exit 2
fi
old=$1 new=$2 rounds=${3:-9} jobs=${JOBS:-6}
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
old_commit=$(git -C "$repo" rev-parse --verify "$old^{commit}")
new_commit=$(git -C "$repo" rev-parse --verify "$new^{commit}")
work=$(mktemp -d "${TMPDIR:-/tmp}/compare-commits.XXXXXX")
cleanup() {
    for side in old new; do
        if [ -d "$work/$side" ]; then git -C "$repo" worktree remove --force "$work/$side" || true; fi
    done
    git -C "$repo" worktree prune
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Builds one commit in $work/SIDE and prints where its program or make_drawing is.
build() { # SIDE COMMIT
    git -C "$repo" worktree add --detach --quiet "$work/$1" "$2"
    if ! { cmake -S "$work/$1" -B "$work/$1/build" -DCMAKE_BUILD_TYPE=Release -DSTRAVIKON_TESTS=OFF &&
           cmake --build "$work/$1/build" -j "$jobs" --target stravikon-batch make_drawing; } \
         > "$work/$1.log" 2>&1; then
        tail -n 30 "$work/$1.log" >&2
        echo "building $2 failed" >&2
        exit 1
    fi
}
built() { # SIDE NAME
    found=$(find "$work/$1/build" -type f -name "$2" -perm -u+x | head -n 1)
    [ -n "$found" ] || { echo "no $2 built in $work/$1/build" >&2; exit 1; }
    echo "$found"
}
echo "building $old ($old_commit) and $new ($new_commit) with -j $jobs ..."
build old "$old_commit"
build new "$new_commit"
old_batch=$(built old stravikon-batch) new_batch=$(built new stravikon-batch)
make_drawing=$(built old make_drawing)

data=$work/data
mkdir -p "$data"
"$make_drawing" "$data/r12.dxf" 30 > /dev/null
"$make_drawing" "$data/r2000.dxf" 30 --r2000 > /dev/null
"$make_drawing" "$data/small-r12.dxf" 0 > /dev/null
"$make_drawing" "$data/small-r2000.dxf" 0 --r2000 > /dev/null
# shellcheck disable=SC2016 # the copies' names are the inner shell's arguments
for layout in r12 r2000; do
    mkdir -p "$data/archive-$layout"
    awk -v dir="$data/archive-$layout" 'BEGIN { for (i = 1; i <= 1000; i++) printf "%s/d%04d.dxf\n", dir, i }' |
        xargs sh -c 'for f; do cp "$0" "$f"; done' "$data/small-$layout.dxf"
done
i=0
while [ $i -lt 50 ]; do
    if [ $i -lt 40 ]; then to=$(printf 'A-LAYER-%03d' $i); else to=$(printf 'A-LAYER-%03d' $((i - 40))); fi
    printf 'LAYER_%03d\r\nCONTINUOUS\r\n7\r\n%s\r\nCONTINUOUS\r\n%d\r\n' $i "$to" $((i % 9 + 1))
    i=$((i + 1))
done > "$data/office.tmp"
sync

now() { date +%s.%N; }
# Runs task NAME with BATCH once, from the same bytes on disk each time, and appends its time.
run_task() { # SIDE BATCH TASK
    case $3 in
        r12-o | r2000-o)
            rm -f "$data/out.dxf"; sync
            t0=$(now)
            "$2" apply -q -o "$data/out.dxf" "$data/office.tmp" "$data/${3%-o}.dxf"
            t1=$(now) ;;
        archive-*)
            rm -rf "$data/run"; cp -r "$data/$3" "$data/run"; sync
            t0=$(now)
            "$2" apply -q -r "$data/office.tmp" "$data/run"
            t1=$(now) ;;
    esac
    echo "$3 $1 $(echo "$t1 - $t0" | bc)" >> "$work/times"
}
tasks="r12-o r2000-o archive-r12 archive-r2000"
r=1
while [ "$r" -le "$rounds" ]; do
    for task in $tasks; do
        run_task old "$old_batch" "$task"
        run_task new "$new_batch" "$task"
    done
    echo "round $r of $rounds done"
    r=$((r + 1))
done

# The median of a task's times with one build, and their lowest and highest.
stats() { # TASK SIDE
    grep "^$1 $2 " "$work/times" | cut -d' ' -f3 | sort -n |
        awk '{ v[NR] = $1 } END { printf "%.3f %.3f %.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }'
}
label() {
    case $1 in
        r12-o) echo "r12 30 MiB -o" ;;
        r2000-o) echo "r2000 30 MiB -o" ;;
        archive-r12) echo "archive r12 1000" ;;
        archive-r2000) echo "archive r2000 1000" ;;
    esac
}
printf '\nold %s, new %s, %d rounds, median seconds (lowest-highest):\n' \
    "$(git -C "$repo" rev-parse --short "$old_commit")" "$(git -C "$repo" rev-parse --short "$new_commit")" "$rounds"
printf '%-20s %-20s %-20s %8s\n' task old new new/old
for task in $tasks; do
    # shellcheck disable=SC2046 # three numbers each
    set -- $(stats "$task" old) $(stats "$task" new)
    printf '%-20s %-20s %-20s %8.3f\n' "$(label "$task")" "$1 ($2-$3)" "$4 ($5-$6)" "$(echo "$4 / $1" | bc -l)"
done

#!/bin/sh
# Builds the libFuzzer harnesses (tests/fuzz) with clang in a build tree of their own, writes
# their seed corpora and runs each harness for a fixed time. Any finding (a disagreement, a
# crash, a sanitizer report, a run that hangs) makes it exit 1 once every harness has run; the
# input is kept in BUILD/findings/.
#
#     scripts/fuzz.sh [-t SECONDS] [-j JOBS] [-b BUILD] [HARNESS ...]
#
# -t  time per harness (default 25); -j  processes per harness side by side (default 1);
# -b  the build tree (default build-fuzz). HARNESS is dos_text, template_file, layer_scanner,
# rewrite, group_codes, patterns or screen (default: all). What the fuzzer finds is kept in
# BUILD/corpus/HARNESS and taken up again by the next run; the generated seeds are in
# BUILD/seeds/HARNESS.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=25
jobs=1
build="$here/build-fuzz"
while getopts t:j:b: option; do
    case $option in
        t) seconds=$OPTARG ;;
        j) jobs=$OPTARG ;;
        b) build=$OPTARG ;;
        *) echo "usage: $0 [-t SECONDS] [-j JOBS] [-b BUILD] [HARNESS ...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
harnesses=${*:-"dos_text template_file layer_scanner rewrite group_codes patterns screen"}

"$here/scripts/deps.sh" test
CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSTRAVIKON_FUZZ=ON -DSTRAVIKON_TESTS=OFF -DSTRAVIKON_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz
"$build/fuzz_seeds" "$build/seeds"

failed=""
for h in $harnesses; do
    logs="$build/logs/$h"
    rm -rf "$logs"
    mkdir -p "$build/corpus/$h" "$build/findings" "$logs"
    echo "fuzz_$h: $seconds s x $jobs"
    # Side by side, each process logs to fuzz-N.log and all share the corpus folder; a finding
    # in one fails the run once all are done. Inputs that take over 20 s count as hangs.
    parallel=""
    [ "$jobs" -gt 1 ] && parallel="-jobs=$jobs -workers=$jobs"
    # shellcheck disable=SC2086
    if ! (cd "$logs" && "$build/fuzz_$h" $parallel -max_total_time="$seconds" -timeout=20 \
            -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/findings/$h-" \
            "$build/corpus/$h" "$build/seeds/$h" >"$logs/fuzz.log" 2>&1); then
        echo "fuzz_$h: FINDING (see $logs and $build/findings/)" >&2
        cat "$logs"/*.log | grep -E "FINDING|ERROR|SUMMARY|Test unit written" | head -n 8 >&2 || true
        failed="$failed $h"
        continue
    fi
    cat "$logs"/*.log | grep -E "stat::(number_of_executed_units|average_exec_per_sec)" || true
done
if [ -n "$failed" ]; then
    echo "fuzzing found faults in:$failed" >&2
    exit 1
fi

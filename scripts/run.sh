#!/bin/sh
# Sets up, builds and runs STRAVIKON. The program works on the drawings and templates of the
# directory you run this from.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh" run
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DSTRAVIKON_TESTS=OFF -DSTRAVIKON_BENCH=OFF >/dev/null
cmake --build "$here/build" -j "$(nproc)" --target stravikon stravikon-batch
exec "$here/build/stravikon" "$@"

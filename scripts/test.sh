#!/bin/sh
# Sets up, builds and runs every test. Pass a build directory to use another one, and
# STRAVIKON_SANITIZE=ON in the environment for a build with AddressSanitizer and UBSan.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build-test"}
"$here/scripts/deps.sh" test
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSTRAVIKON_SANITIZE="${STRAVIKON_SANITIZE:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600

#!/bin/sh
# Installs the Debian packages STRAVIKON needs: `deps.sh run` for building and running the
# program, `deps.sh test` for the tests, the benchmarks and the fuzzers (clang) as well. Uses
# sudo where not root.
set -eu

run_packages="cmake make g++ pkg-config libsdl2-dev libpng-dev libcups2-dev libgcrypt20-dev"
test_packages="$run_packages libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool \
x11-utils x11-apps x11-xserver-utils imagemagick numlockx cups cups-client cups-bsd \
desktop-file-utils dpkg-dev file appstream lintian openbox bc python3 python3-ezdxf clang-14 \
libclang-rt-14-dev clang-format-14 parallel jq"

case "${1:-run}" in
    run) packages=$run_packages ;;
    test) packages=$test_packages ;;
    *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

if [ "$(id -u)" -eq 0 ]; then
    sudo=""
elif command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
else
    echo "deps.sh: need root or sudo to install: $packages" >&2
    exit 1
fi

# Skip the network when everything is already there.
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

$sudo apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing

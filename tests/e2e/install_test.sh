#!/bin/sh
# SPDX-License-Identifier: MIT
# Usage: install_test.sh BUILD_DIR
# Installs BUILD_DIR into a temporary prefix and checks the layout a Linux desktop expects.
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log" >&2; rm -f "$prefix.log"
    fail "cmake --install failed"
    exit 1
fi
rm -f "$prefix.log"

[ -x "$prefix/bin/stravikon" ] || fail "bin/stravikon missing"
[ -x "$prefix/bin/stravikon-batch" ] || fail "bin/stravikon-batch missing"

desktop=$prefix/share/applications/stravikon.desktop
if [ -f "$desktop" ]; then
    for line in 'Type=Application' 'Exec=stravikon' 'Icon=stravikon' 'Terminal=false' \
                'Categories=Graphics;Engineering;'; do
        grep -qx "$line" "$desktop" || fail "desktop entry lacks $line"
    done
    if command -v desktop-file-validate >/dev/null 2>&1; then
        out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
    fi
else
    fail "share/applications/stravikon.desktop missing"
fi

svg=$prefix/share/icons/hicolor/scalable/apps/stravikon.svg
grep -q '<svg' "$svg" 2>/dev/null || fail "scalable icon missing or not SVG"
for size in 16 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/stravikon.png
    if [ -f "$png" ]; then
        # The PNG header: signature, IHDR, then width and height as 32-bit big-endian numbers.
        got=$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')
        want=$(printf '%08x%08x' "$size" "$size")
        [ "$got" = "$want" ] || fail "icon ${size}x${size} has IHDR size $got"
    else
        fail "${size}x${size} icon missing"
    fi
done

metainfo=$prefix/share/metainfo/io.github.stravikon.stravikon.metainfo.xml
if [ -f "$metainfo" ]; then
    if command -v appstreamcli >/dev/null 2>&1; then
        out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
    fi
else
    fail "AppStream metainfo missing"
fi
grep -q '^License: Expat' "$prefix/share/doc/stravikon/copyright" 2>/dev/null || fail "copyright file missing"

# The built-in standards, found by the installed tool beside itself.
for standard in ncs iso13567; do
    [ -f "$prefix/share/stravikon/standards/$standard.std" ] || fail "standard $standard.std missing"
done
printf '  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nTABLE\r\n  2\r\nLAYER\r\n 70\r\n     1\r\n  0\r\nLAYER\r\n  2\r\nA-WALL\r\n 70\r\n     0\r\n 62\r\n     7\r\n  6\r\nCONTINUOUS\r\n  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n' >"$prefix/plan.dxf"
"$prefix/bin/stravikon-batch" standard -q ncs "$prefix/plan.dxf" || fail "the installed tool cannot judge with ncs"
# The installed copy is the one read, not the source tree's.
sed -i 's/^standard ncs$/standard installed-ncs/' "$prefix/share/stravikon/standards/ncs.std"
"$prefix/bin/stravikon-batch" standard ncs "$prefix/plan.dxf" 2>&1 | grep -q '^stravikon-batch: installed-ncs: ' ||
    fail "the installed tool does not read the installed standards"
rm -f "$prefix/plan.dxf"
for page in stravikon stravikon-batch; do
    man1=$prefix/share/man/man1/$page.1.gz
    if [ ! -f "$man1" ]; then fail "man page $page.1.gz missing"; continue; fi
    if command -v man >/dev/null 2>&1; then
        warnings=$(MANWIDTH=80 man --warnings -l "$man1" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man page $page.1: $warnings"
        MANWIDTH=80 man -l "$man1" 2>/dev/null | grep -q "^NAME" || fail "man page $page.1 does not render"
    fi
done

[ "$failures" -eq 0 ] && echo "install layout OK in $prefix"
exit "$failures"

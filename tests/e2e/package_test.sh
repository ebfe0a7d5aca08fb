#!/bin/sh
# SPDX-License-Identifier: MIT
# Usage: package_test.sh BUILD_DIR
# Builds the Debian package from BUILD_DIR with cpack and checks it: the files it installs
# and nothing else, its control fields (the library dependencies dpkg-shlibdeps found), the
# AppStream metadata and desktop entry inside it, the programs it holds, and lintian's verdict
# where lintian is installed (no error and no warning).
set -u
build=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! (cd "$build" && cpack -G DEB -B "$T/out" >"$T/cpack.log" 2>&1); then
    cat "$T/cpack.log" >&2
    echo "FAIL: cpack -G DEB failed" >&2
    exit 1
fi
set -- "$T"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: expected one package, got: $*" >&2; exit 1; }
deb=$1
arch=$(dpkg --print-architecture)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ "$(basename "$deb")" = "stravikon_${version}_${arch}.deb" ] || fail "package file name $(basename "$deb")"

# The files, exactly: everything under /usr, nothing of the tests.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $6}' | sort >"$T/files"
cat >"$T/expected" <<LIST
-rw-r--r-- ./usr/share/applications/stravikon.desktop
-rw-r--r-- ./usr/share/doc/stravikon/changelog.gz
-rw-r--r-- ./usr/share/doc/stravikon/copyright
-rw-r--r-- ./usr/share/icons/hicolor/128x128/apps/stravikon.png
-rw-r--r-- ./usr/share/icons/hicolor/16x16/apps/stravikon.png
-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/stravikon.png
-rw-r--r-- ./usr/share/icons/hicolor/32x32/apps/stravikon.png
-rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/stravikon.png
-rw-r--r-- ./usr/share/icons/hicolor/64x64/apps/stravikon.png
-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/stravikon.svg
-rw-r--r-- ./usr/share/man/man1/stravikon-batch.1.gz
-rw-r--r-- ./usr/share/man/man1/stravikon.1.gz
-rw-r--r-- ./usr/share/metainfo/io.github.stravikon.stravikon.metainfo.xml
-rw-r--r-- ./usr/share/stravikon/standards/iso13567.std
-rw-r--r-- ./usr/share/stravikon/standards/ncs.std
-rwxr-xr-x ./usr/bin/stravikon
-rwxr-xr-x ./usr/bin/stravikon-batch
LIST
sort -o "$T/expected" "$T/expected"
diff "$T/expected" "$T/files" >"$T/diff" || fail "package files differ (- expected, + found):
$(cat "$T/diff")"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = stravikon ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
for library in libc6 libsdl2-2.0-0 libcups2 libstdc++6; do
    # shlibdeps gives each library with its lowest version: "libsdl2-2.0-0 (>= 2.0.12)".
    pattern=$(echo "$library" | sed 's/[+.]/\\&/g')
    echo "$depends" | tr ',' '\n' | grep -Eq "^ *$pattern \(>= [0-9][^)]*\)$" ||
        fail "Depends lacks $library with a version: $depends"
done

# What is inside.
dpkg-deb -x "$deb" "$T/root"
metainfo=$T/root/usr/share/metainfo/io.github.stravikon.stravikon.metainfo.xml
grep -q '<screenshot type="default">' "$metainfo" || fail "metainfo has no default screenshot"
grep -q '<content_rating type="oars-1.1"' "$metainfo" || fail "metainfo has no content rating"
grep -q '<launchable type="desktop-id">stravikon.desktop</launchable>' "$metainfo" ||
    fail "metainfo does not name the desktop entry"
if command -v appstreamcli >/dev/null 2>&1; then
    out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
else
    echo "appstreamcli not installed: metainfo not validated"
fi
if command -v desktop-file-validate >/dev/null 2>&1; then
    out=$(desktop-file-validate "$T/root/usr/share/applications/stravikon.desktop" 2>&1) ||
        fail "desktop-file-validate: $out"
fi
grep -q '^Copyright: 2026 STRAVIKON developers' "$T/root/usr/share/doc/stravikon/copyright" ||
    fail "copyright file lacks the copyright line"
for program in stravikon stravikon-batch; do
    first=$("$T/root/usr/bin/$program" --version 2>&1 | head -n 1)
    [ "$first" = "$program $version" ] || fail "packaged $program --version says: $first"
done

if command -v lintian >/dev/null 2>&1; then
    lintian --allow-root "$deb" >"$T/lintian" 2>&1
    if grep -E '^(E|W): ' "$T/lintian" >"$T/complaints"; then
        fail "lintian:
$(cat "$T/complaints")"
    fi
else
    echo "lintian not installed: package not linted"
fi

[ "$failures" -eq 0 ] && echo "package $(basename "$deb") OK"
[ "$failures" -eq 0 ]

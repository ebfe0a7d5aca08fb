#!/bin/sh
# SPDX-License-Identifier: MIT
# Usage: command_line_test.sh STRAVIKON STRAVIKON_BATCH VERSION
# Both programs' --help and --version, and what the window program refuses, as one table. No
# case may open a window: DISPLAY is unset and SDL is pointed at a driver that fails, so a
# program that wrongly went on to start would end with "Graphics error" instead.
set -u
program=$1 batch=$2 version=$3
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=none-for-this-test
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# program; arguments; exit code; first line of stdout ('' = none); stderr holds ('' = empty)
cases=$(cat <<TABLE
stravikon;--help;0;Usage: stravikon [--help | --version];
stravikon;-h;0;Usage: stravikon [--help | --version];
stravikon;--version;0;stravikon $version;
stravikon;-V;2;;stravikon: invalid option -- 'V'
stravikon;--verbose;2;;stravikon: unrecognized option '--verbose'
stravikon;plan.dxf;2;;stravikon: unexpected argument 'plan.dxf'
stravikon;--help extra;2;;unexpected argument 'extra' after --help
stravikon;-;2;;stravikon: unexpected argument '-'
stravikon;-- plan.dxf;2;;stravikon: unexpected argument 'plan.dxf'
stravikon-batch;--help;0;Usage: stravikon-batch apply [OPTION]... TEMPLATE DRAWING...;
stravikon-batch;apply --help;0;Usage: stravikon-batch apply [OPTION]... TEMPLATE DRAWING...;
stravikon-batch;--version;0;stravikon-batch $version;
stravikon-batch;--bogus;2;;stravikon-batch: unknown option '--bogus'
stravikon-batch;apply -j 0 t.tmp a.dxf;2;;stravikon-batch: --jobs takes a number from 1 to 256, not '0'
stravikon-batch;print -r t.tmp;2;;stravikon-batch: -r does not go with print
TABLE
)

binary_of() { if [ "$1" = stravikon ]; then echo "$program"; else echo "$batch"; fi; }

echo "$cases" | while IFS=';' read -r name args code first errtext; do
    bin=$(binary_of "$name")
    # shellcheck disable=SC2086
    timeout 20 "$bin" $args >"$T/out" 2>"$T/err"
    rc=$?
    [ "$rc" = "$code" ] || echo "FAIL: $name $args: exit $rc, expected $code" >&2
    if [ -n "$first" ]; then
        [ "$(head -n 1 "$T/out")" = "$first" ] || echo "FAIL: $name $args: stdout begins '$(head -n 1 "$T/out")'" >&2
    else
        [ ! -s "$T/out" ] || echo "FAIL: $name $args: unexpected stdout: $(cat "$T/out")" >&2
    fi
    if [ -n "$errtext" ]; then
        grep -qF -- "$errtext" "$T/err" || echo "FAIL: $name $args: stderr lacks '$errtext': $(cat "$T/err")" >&2
        grep -qF "Try '$name --help' for more information." "$T/err" || echo "FAIL: $name $args: no hint" >&2
    else
        [ ! -s "$T/err" ] || echo "FAIL: $name $args: unexpected stderr: $(cat "$T/err")" >&2
    fi
    if [ "$code" = 0 ]; then
        # The same text written to a full device: an error, said on stderr.
        # shellcheck disable=SC2086
        timeout 20 "$bin" $args >/dev/full 2>"$T/err"
        rc=$?
        [ "$rc" = 1 ] || echo "FAIL: $name $args >/dev/full: exit $rc, expected 1" >&2
        grep -qF "$name: write error: No space left on device" "$T/err" ||
            echo "FAIL: $name $args >/dev/full: stderr '$(cat "$T/err")'" >&2
        # Every help line is under 80 characters.
        # shellcheck disable=SC2086
        long=$("$bin" $args | awk 'length($0) >= 80')
        [ -z "$long" ] || echo "FAIL: $name $args: lines of 80 or more characters: $long" >&2
    fi
done 2>"$T/failures"
if [ -s "$T/failures" ]; then cat "$T/failures" >&2; failures=$(wc -l <"$T/failures"); fi

# The version text as GNU tools print it.
"$program" --version >"$T/version"
cat >"$T/expected" <<TEXT
stravikon $version
Copyright (c) 2026 STRAVIKON developers
License MIT: <https://opensource.org/licenses/MIT>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
TEXT
cmp -s "$T/version" "$T/expected" || fail "stravikon --version: $(cat "$T/version")"

[ "$failures" -eq 0 ] && echo "command lines OK"
[ "$failures" -eq 0 ]

#!/bin/sh
# Names and characters as the real window takes them from the keyboard:
# window_names_test.sh STRAVIKON HEADLESS
# A drawing with a 40-character name and one in a subfolder are opened by typing their names,
# Tab and Shift+Tab walk through three names, and "Tür" and "Ж" typed into a TO cell of an
# AC1021 drawing are saved in UTF-8. The window shows what the headless run shows for the
# same keys.
set -u
program=$1
headless=$2
. "$(dirname "$0")/xwindow.sh"
xw_require
command -v compare >/dev/null 2>&1 || { echo "SKIP: ImageMagick compare is not installed" >&2; exit 77; }
xw_start_xvfb 1280x1024x24

layers='  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nTABLE\r\n  2\r\nLAYER\r\n 70\r\n1\r\n  0\r\nLAYER\r\n  2\r\n%s\r\n 70\r\n0\r\n 62\r\n7\r\n  6\r\nCONTINUOUS\r\n  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n'
today='  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1021\r\n  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nTABLE\r\n  2\r\nLAYER\r\n  5\r\n2\r\n 70\r\n1\r\n  0\r\nLAYER\r\n  5\r\n10\r\n100\r\nAcDbSymbolTableRecord\r\n100\r\nAcDbLayerTableRecord\r\n  2\r\nWalls\r\n 70\r\n0\r\n 62\r\n7\r\n  6\r\nCONTINUOUS\r\n  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n'
long=Site-plan-of-the-north-wing-level-2-rev7
pristine="$XW_DIR/pristine"
mkdir -p "$pristine/sub"
printf "$layers" LONG >"$pristine/$long.dxf"
printf "$layers" SUBFOLDER >"$pristine/sub/Plan.dxf"
printf "$layers" A >"$pristine/site-a.dxf"
printf "$layers" B >"$pristine/SITE-B.DXF"
printf "$layers" C >"$pristine/Site-c.dxf"
printf "$today" >"$pristine/new.dxf"
cp -r "$pristine" "$XW_DIR/work"
XW_WORKDIR="$XW_DIR/work"

# The picture the headless screen gives for these keys, from the same files, against the window.
same_as_headless() {
    shot=$1
    keys=$2
    rm -rf "$XW_DIR/headless"
    cp -r "$pristine" "$XW_DIR/headless"
    printf '%s shot:expected\n' "$keys" >"$XW_DIR/keys.txt"
    (cd "$XW_DIR/headless" && "$headless" --shots "$XW_DIR" "$XW_DIR/keys.txt" >/dev/null 2>&1)
    [ -f "$XW_DIR/expected.png" ] || xw_fail "the headless run made no picture for '$keys'"
    convert "$shot" -sample 50% "$XW_DIR/window-1x.png"
    differ=$(compare -metric AE "$XW_DIR/window-1x.png" "$XW_DIR/expected.png" null: 2>&1)
    [ "$differ" = "0" ] || xw_fail "after '$keys' the window differs from the headless screen in $differ pixels"
    rm -f "$XW_DIR/expected.png"
}

# xw_type_text TEXT N: types the text at once (characters beyond ASCII too) and waits until
# the program has read N more keys.
xw_type_text() {
    before=$(xw_count '^wait$')
    xdotool type -- "$1"
    want=$((before + $2))
    xw_until "the program to read '$1'" xw_waits_reach "$want"
}
xw_waits_reach() { [ "$(xw_count '^wait$')" -ge "$1" ] || ! xw_app_running; }

xw_start "$program"
# The characters beyond ASCII get keys of their own for the whole run: left to find a spare
# key by itself, xdotool maps one for each character and maps it back at once, and a program
# slow to read the key (a sanitizer's build) then sees the key mapped back.
xmodmap -e "keycode 252 = udiaeresis Udiaeresis" -e "keycode 253 = Cyrillic_zhe Cyrillic_ZHE" ||
    xw_fail "xmodmap could not map the keys"

# 1. A name of 40 characters, scrolled on the strip behind its cut mark, then opened.
xw_key Return
xw_type_text "$long" 40
xw_screenshot "$XW_DIR/long.png"
keys="Enter \"$long\""
same_as_headless "$XW_DIR/long.png" "$keys"
xw_key Return
keys="$keys Enter"
xw_screenshot "$XW_DIR/long-open.png"
same_as_headless "$XW_DIR/long-open.png" "$keys"

# 2. A drawing in a subfolder, its name typed in other letters' case.
xw_key F1 Return
xw_type_text "sub/PLAN" 8
xw_key Return
keys="$keys F1 Enter \"sub/PLAN\" Enter"
xw_screenshot "$XW_DIR/sub.png"
same_as_headless "$XW_DIR/sub.png" "$keys"

# 3. Tab through three names and Shift+Tab back: SITE-B, then Enter opens it.
xw_key F1 Return
xw_type_text "si" 2
xw_key Tab Tab Tab shift+Tab
keys="$keys F1 Enter \"si\" 3xTab ShiftTab"
xw_screenshot "$XW_DIR/tab.png"
same_as_headless "$XW_DIR/tab.png" "$keys"
xw_key Return
keys="$keys Enter"

# 4. Tür and Ж in the TO name of an AC1021 drawing's layer, saved: UTF-8 bytes.
xw_key F1 Return
xw_type_text "new" 3
xw_key Return Delete
xw_type_text "Tür" 3
xw_type_text "Ж" 1
xw_key Return
keys="$keys F1 Enter \"new\" Enter Del \"Tür\" \"Ж\" Enter"
xw_screenshot "$XW_DIR/typed.png"
same_as_headless "$XW_DIR/typed.png" "$keys"
xw_key F1 Down Down Down Down Return
xw_type_text "out" 3
xw_key Return space
printf 'Walls\r\nCONTINUOUS\r\n7\r\nT\303\274r\320\226\r\nCONTINUOUS\r\n7\r\n' >"$XW_DIR/expected.tmp"
cmp -s "$XW_DIR/work/out.TMP" "$XW_DIR/expected.tmp" ||
    xw_fail "out.TMP holds $(od -c "$XW_DIR/work/out.TMP" | head -n 3)"

xw_key F1 Down Down Down Down Down Return y Return
xw_wait_exit
[ "$XW_RC" -eq 1 ] || xw_fail "a confirmed quit gave exit code $XW_RC"
echo "PASS"

#!/bin/sh
# The window on a real X server: sdl_window_test.sh PROBE WM_DELETE
# PROBE is sdl_window_probe (a known picture; logs "key FIRST SCAN" for every key it reads).
set -u
probe=$1
wm_delete=$2
. "$(dirname "$0")/xwindow.sh"
xw_require
command -v numlockx >/dev/null 2>&1 || { echo "SKIP: numlockx is not installed" >&2; exit 77; }
xw_start_xvfb 1280x1024x24

# 1. The picture: at 1280 x 1024 the largest whole scale that fits is 2.
xw_start "$probe"
xw_screenshot "$XW_DIR/first.png"
[ "$(xw_image_size "$XW_DIR/first.png")" = "1280 960" ] ||
    xw_fail "window is $(xw_image_size "$XW_DIR/first.png"), expected 1280 960 (scale 2)"
xw_expect_pixel "$XW_DIR/first.png" 0 0 "#FFFFFF" "top-left corner"
xw_expect_pixel "$XW_DIR/first.png" 639 479 "#FF5555" "bottom-right corner"
xw_expect_pixel "$XW_DIR/first.png" 100 50 "#FFFF55" "yellow square, its corner"
xw_expect_pixel "$XW_DIR/first.png" 199 149 "#FFFF55" "yellow square, opposite corner"
xw_expect_pixel "$XW_DIR/first.png" 200 150 "#0000AA" "background next to the square"
# Nearest neighbour: the two window pixels of screen pixel (0,0) are both white, and the one
# right of them is the background's blue, not a blend.
[ "$(xw_pixel "$XW_DIR/first.png" 1 1)" = "#FFFFFF" ] || xw_fail "screen pixel (0,0) blurred"
[ "$(xw_pixel "$XW_DIR/first.png" 2 0)" = "#0000AA" ] || xw_fail "screen pixel (1,0) blurred"

# 2. Keys as the keyboard's bytes, one xdotool key each.
expect_key() {
    key=$1
    want=$2
    n=$(xw_count '^key ')
    xw_key "$key"
    got=$(grep '^key ' "$XW_LOG" | sed -n "$((n + 1))p" | cut -c5-)
    [ "$got" = "$want" ] || xw_fail "xdotool key $key gave '$got', expected '$want'"
    keys_sent=$((keys_sent + 1))
}
keys_sent=0
expect_key a "97 0"
expect_key shift+a "65 0"
expect_key exclam "33 0"
expect_key space "32 0"
expect_key Return "13 0"
expect_key KP_Enter "13 0"
expect_key BackSpace "8 0"
expect_key Escape "27 0"
expect_key Tab "9 0"
expect_key F1 "0 59"
expect_key F10 "0 68"
expect_key F12 "0 134"
expect_key Up "0 72"
expect_key Down "0 80"
expect_key Left "0 75"
expect_key Right "0 77"
expect_key Prior "0 73"
expect_key Next "0 81"
expect_key Home "0 71"
expect_key End "0 79"
expect_key Insert "0 82"
expect_key Delete "0 83"
# The keypad with NumLock off moves the cursor, with NumLock on it types digits.
numlockx off
expect_key KP_Home "0 71"
expect_key KP_Down "0 80"
expect_key KP_Next "0 81"
expect_key KP_Delete "0 83"
numlockx on
expect_key KP_Home "55 0"
expect_key KP_Delete "46 0"
numlockx off
expect_key KP_Add "43 0"
# Caps Lock makes letters capitals (the lock key itself gives nothing).
xdotool key Caps_Lock
expect_key b "66 0"
xdotool key Caps_Lock
expect_key b "98 0"

# 3. Each key was followed by a present: the square shows the colour of the key count.
colour_of() {
    set -- "#000000" "#0000AA" "#00AA00" "#00AAAA" "#AA0000" "#AA00AA" "#AA5500" "#AAAAAA" \
        "#555555" "#5555FF" "#55FF55" "#55FFFF" "#FF5555" "#FF55FF" "#FFFF55" "#FFFFFF"
    shift "$((keys_sent % 15 + 1))"
    echo "$1"
}
xw_screenshot "$XW_DIR/keys.png"
xw_expect_pixel "$XW_DIR/keys.png" 320 320 "$(colour_of)" "square after $keys_sent keys"
frames=$(xw_count '^frame ')
[ "$frames" -eq $((keys_sent + 1)) ] || xw_fail "$frames frames presented for $keys_sent keys"

# 4. Made smaller than twice the screen, it shows it at scale 1, centred on black.
wid=$(xw_window_id)
xdotool windowsize "$wid" 1000 700
resized() {
    xw_screenshot "$XW_DIR/resized.png"
    [ "$(xw_image_size "$XW_DIR/resized.png")" = "1000 700" ] &&
        [ "$(xw_pixel "$XW_DIR/resized.png" 180 110)" = "#FFFFFF" ]
}
xw_until "the resized window to be redrawn" resized
[ "$(xw_pixel "$XW_DIR/resized.png" 179 109)" = "#000000" ] || xw_fail "no black border when resized"
[ "$(xw_pixel "$XW_DIR/resized.png" 819 589)" = "#FF5555" ] || xw_fail "resized picture not centred"
[ "$(xw_pixel "$XW_DIR/resized.png" 820 590)" = "#000000" ] || xw_fail "resized picture not at scale 1"

# 5. Hidden and shown again, the window paints its picture anew.
xdotool windowunmap --sync "$wid"
xdotool windowmap --sync "$wid"
repainted() {
    xw_screenshot "$XW_DIR/exposed.png"
    [ "$(xw_pixel "$XW_DIR/exposed.png" 180 110)" = "#FFFFFF" ] &&
        [ "$(xw_pixel "$XW_DIR/exposed.png" 819 589)" = "#FF5555" ]
}
xw_until "the window to be repainted" repainted

# 6. The window's close button ends the run: the probe ends with 1, as the program does
# (the program's own test checks the close button, SIGTERM and the exit codes in full).
xw_close_window "$wm_delete"
xw_wait_exit
[ "$XW_RC" -eq 1 ] || xw_fail "closing the window gave exit code $XW_RC"
echo "PASS"

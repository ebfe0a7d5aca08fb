#!/bin/sh
# The real program in a real window: stravikon_window_test.sh STRAVIKON WM_DELETE HEADLESS
# The window must show exactly what the headless run shows for the same keys, take its keys
# from the keyboard, and end with exit code 1 by a confirmed quit and by its close button.
set -u
program=$1
wm_delete=$2
headless=$3
. "$(dirname "$0")/xwindow.sh"
xw_require
command -v compare >/dev/null 2>&1 || { echo "SKIP: ImageMagick compare is not installed" >&2; exit 77; }
xw_start_xvfb 1280x1024x24

# The same picture the headless screen gives for these keys, scaled back from the window.
same_as_headless() {
    shot=$1
    keys=$2
    echo "$keys shot:expected" >"$XW_DIR/keys.txt"
    (cd "$XW_DIR" && "$headless" --shots "$XW_DIR" keys.txt >/dev/null 2>&1)
    [ -f "$XW_DIR/expected.png" ] || xw_fail "the headless run made no picture for '$keys'"
    convert "$shot" -sample 50% "$XW_DIR/window-1x.png"
    differ=$(compare -metric AE "$XW_DIR/window-1x.png" "$XW_DIR/expected.png" null: 2>&1)
    [ "$differ" = "0" ] || xw_fail "after '$keys' the window differs from the headless screen in $differ pixels"
    rm -f "$XW_DIR/expected.png"
}

# 1. The main screen with the root menu, at scale 2.
xw_start "$program"
xw_screenshot "$XW_DIR/start.png"
[ "$(xw_image_size "$XW_DIR/start.png")" = "1280 960" ] || xw_fail "window is $(xw_image_size "$XW_DIR/start.png")"
xw_expect_pixel "$XW_DIR/start.png" 10 100 "#000000" "FROM panel, left outline"
xw_expect_pixel "$XW_DIR/start.png" 100 21 "#FFFFFF" "FROM panel, raised top edge"
xw_expect_pixel "$XW_DIR/start.png" 100 468 "#555555" "FROM panel, dark bottom edge"
xw_expect_pixel "$XW_DIR/start.png" 20 50 "#AAAAAA" "FROM panel, light grey face"
xw_expect_pixel "$XW_DIR/start.png" 629 100 "#000000" "TO panel, right outline"
xw_expect_pixel "$XW_DIR/start.png" 14 60 "#000000" "column title cell, outline"
xw_expect_pixel "$XW_DIR/start.png" 125 145 "#0000AA" "root menu window, blue"
same_as_headless "$XW_DIR/start.png" ""

# 2. QUIT STRAVIKON confirmed with y, from the keyboard: exit code 1.
xw_key Down Down Down Down Down Return y
xw_screenshot "$XW_DIR/quit.png"
same_as_headless "$XW_DIR/quit.png" "5xDown Enter y"
xw_key Return
xw_wait_exit
[ "$XW_RC" -eq 1 ] || xw_fail "a confirmed quit gave exit code $XW_RC"
xw_wait_line '^exit 1$'
[ ! -s "$XW_DIR/stdout" ] || xw_fail "the program printed: $(cat "$XW_DIR/stdout")"

# 3. Esc hands over to the grid and Down moves its cursor; then the close button ends the
# program as a confirmed quit does.
xw_start "$program"
xw_key Escape Down
xw_screenshot "$XW_DIR/grid.png"
same_as_headless "$XW_DIR/grid.png" "Esc Down"
xw_close_window "$wm_delete"
xw_wait_exit
[ "$XW_RC" -eq 1 ] || xw_fail "closing the window gave exit code $XW_RC"
xw_wait_line '^exit 1$'

# 4. SIGTERM too, while it waits for a key.
xw_start "$program"
kill -TERM "$XW_APP_PID"
xw_wait_exit
[ "$XW_RC" -eq 1 ] || xw_fail "SIGTERM gave exit code $XW_RC"
xw_wait_line '^exit 1$'

# 5. No display: one line on standard output, exit code 1, within a second.
(unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER; cd "$XW_DIR" && exec "$program") >"$XW_DIR/nodisplay.out" 2>"$XW_DIR/nodisplay.err" &
pid=$!
started=$(date +%s%N)
while [ -r "/proc/$pid/stat" ] && [ "$(sed 's/.*) //' "/proc/$pid/stat" | cut -c1)" != Z ]; do
    [ $(($(date +%s%N) - started)) -lt 1000000000 ] ||
        { kill -KILL "$pid"; xw_fail "without a display the program did not end within a second"; }
    sleep 0.005
done
wait "$pid"
rc=$?
[ "$rc" -eq 1 ] || xw_fail "without a display: exit code $rc"
[ "$(wc -l <"$XW_DIR/nodisplay.out")" -eq 1 ] && grep -q '^Graphics error: .' "$XW_DIR/nodisplay.out" ||
    xw_fail "without a display it printed: $(cat "$XW_DIR/nodisplay.out")"

# An SDL_VIDEODRIVER the environment asks for is obeyed, even an invisible one.
: >"$XW_LOG"
(unset DISPLAY WAYLAND_DISPLAY; cd "$XW_DIR" && SDL_VIDEODRIVER=offscreen STRAVIKON_EVENT_LOG="$XW_LOG" exec "$program") \
    >"$XW_DIR/offscreen.out" 2>&1 &
XW_APP_PID=$!
xw_until "the offscreen program to wait for a key" xw_first_wait_or_gone
xw_app_running || xw_fail "with SDL_VIDEODRIVER=offscreen it ended: $(cat "$XW_DIR/offscreen.out")"
kill -TERM "$XW_APP_PID"
xw_wait_exit
[ "$XW_RC" -eq 1 ] || xw_fail "offscreen, SIGTERM gave exit code $XW_RC"

# 6. --version and --help answer without opening a window.
(unset DISPLAY; "$program" --version) | grep -q '^stravikon [0-9]' || xw_fail "--version"
(unset DISPLAY; "$program" --help) | grep -q '^Usage: stravikon' || xw_fail "--help"
echo "PASS"

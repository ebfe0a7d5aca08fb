#!/bin/sh
# SPDX-License-Identifier: MIT
# The window's icon, and F11 / Alt+Enter, in the real program under Xvfb:
#     fullscreen_test.sh STRAVIKON HEADLESS
# The icon is read off the window where no window manager runs (one would give every window
# an icon of its own). Fullscreen needs a window manager to resize the window: openbox, with
# no decorations. The window must fill the screen and give its size back, the picture must
# stay the headless screen's, whole-factor scaled (every screen pixel a sharp block) and
# centred on black, and the toggles must never reach the program as keys.
set -u
program=$1
headless=$2
. "$(dirname "$0")/xwindow.sh"
xw_require
for tool in openbox xprop xwininfo compare; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done
screen_w=1600
screen_h=1000
xw_start_xvfb ${screen_w}x${screen_h}x24

# 1. The icon, on a display without a window manager.
xw_start "$program"
icon=$(xprop -id "$(xw_window_id)" _NET_WM_ICON | head -n 2)
echo "$icon" | grep -q 'Icon (48 x 48)' || xw_fail "the window has no 48 x 48 icon: $icon"
kill -TERM "$XW_APP_PID"
xw_wait_exit

# 2. A window manager that places windows at 0,0 without a frame.
cat >"$XW_DIR/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application class="*">
      <decor>no</decor>
      <position force="yes"><x>0</x><y>0</y></position>
    </application>
  </applications>
</openbox_config>
XML
openbox --sm-disable --config-file "$XW_DIR/rc.xml" >"$XW_DIR/openbox.log" 2>&1 &
wm_pid=$!
trap 'kill -TERM $wm_pid 2>/dev/null; wait $wm_pid 2>/dev/null; xw_cleanup' EXIT
# A window manager that ended says why, at once, instead of being waited for.
wm_running() {
    kill -0 "$wm_pid" 2>/dev/null || xw_fail "openbox ended: $(cat "$XW_DIR/openbox.log")"
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
xw_until "openbox to manage the screen" wm_running

size_of_window() { xwininfo -id "$(xw_window_id)" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w " " h}'; }
window_is() { [ "$(size_of_window)" = "$1" ]; }

# xw_key waits for the program's next key read; a toggle is no key, so wait for its line.
# toggle KEY on|off W H: also waits until the window has been redrawn at W x H.
toggle() {
    lines_before=$(wc -l <"$XW_LOG")
    toggles_before=$(xw_count '^fullscreen ')
    waits_before=$(xw_count '^wait$')
    xdotool key "$1"
    more_toggles() { [ "$(xw_count '^fullscreen ')" -gt "$toggles_before" ]; }
    xw_until "the window to take $1" more_toggles
    [ "$(grep '^fullscreen ' "$XW_LOG" | tail -n 1)" = "fullscreen $2" ] || xw_fail "$1 switched the wrong way"
    want_size="$3 $4"
    redrawn() { tail -n "+$((lines_before + 1))" "$XW_LOG" | grep -q "^size $want_size\$"; }
    xw_until "the window to be redrawn at $3 x $4" redrawn
    window_is "$3 $4" || xw_fail "after $1 the window is $(size_of_window), not $3 x $4"
    # Give a key the program might wrongly have been sent the time to arrive.
    sleep 0.2
    [ "$(xw_count '^wait$')" -eq "$waits_before" ] || xw_fail "the program read $1 as a key"
}

# The screen in the window: scaled back to 640 x 480 it is the headless screen, and scaled
# up again it is the window's picture exactly (no blurred pixel anywhere); the margins are
# black.
expect_picture() {
    shot=$1 keys=$2
    set -- $(xw_image_size "$shot")
    w=$1 h=$2
    scale=$(( w / 640 < h / 480 ? w / 640 : h / 480 ))
    left=$(( (w - 640 * scale) / 2 )) top=$(( (h - 480 * scale) / 2 ))
    echo "$keys shot:expected" >"$XW_DIR/keys.txt"
    (cd "$XW_DIR" && "$headless" --shots "$XW_DIR" keys.txt >/dev/null 2>&1)
    [ -f "$XW_DIR/expected.png" ] || xw_fail "the headless run made no picture for '$keys'"
    convert "$shot" -crop "$((640 * scale))x$((480 * scale))+$left+$top" +repage "$XW_DIR/picture.png"
    convert "$XW_DIR/expected.png" -scale "$((scale * 100))%" "$XW_DIR/expected-scaled.png"
    differ=$(compare -metric AE "$XW_DIR/picture.png" "$XW_DIR/expected-scaled.png" null: 2>&1)
    [ "$differ" = "0" ] || xw_fail "at ${w}x$h after '$keys' the picture differs in $differ pixels"
    if [ "$left" -gt 0 ] || [ "$top" -gt 0 ]; then
        # Everything outside the picture: black.
        convert "$shot" -fill black -draw "rectangle $left,$top $((left + 640 * scale - 1)),$((top + 480 * scale - 1))" \
            -format '%[fx:maxima.r+maxima.g+maxima.b]' info: >"$XW_DIR/margin"
        [ "$(cat "$XW_DIR/margin")" = 0 ] || xw_fail "at ${w}x$h the margins are not black"
    fi
    rm -f "$XW_DIR/expected.png"
}

xw_start "$program"
xw_until "the window at 1280 x 960" window_is "1280 960"

# 3. F11: the whole screen, the picture at scale 2 centred, the keys still the program's.
toggle F11 on $screen_w $screen_h
xw_screenshot "$XW_DIR/full.png"
[ "$(xw_image_size "$XW_DIR/full.png")" = "$screen_w $screen_h" ] || xw_fail "fullscreen shot is $(xw_image_size "$XW_DIR/full.png")"
expect_picture "$XW_DIR/full.png" ""
xw_key Escape Down
xw_screenshot "$XW_DIR/full-grid.png"
expect_picture "$XW_DIR/full-grid.png" "Esc Down"

# 4. Alt+Enter gives the window back, and takes the screen again; Enter alone is a key.
toggle alt+Return off 1280 960
xw_screenshot "$XW_DIR/back.png"
expect_picture "$XW_DIR/back.png" "Esc Down"
toggle alt+KP_Enter on $screen_w $screen_h
toggle F11 off 1280 960
xw_key Down F1 Return
xw_screenshot "$XW_DIR/menu.png"
expect_picture "$XW_DIR/menu.png" "Esc Down Down F1 Enter"

kill -TERM "$XW_APP_PID"
xw_wait_exit
[ "$XW_RC" -eq 1 ] || xw_fail "SIGTERM gave exit code $XW_RC"
echo "PASS"

# Drives a program in a real SDL2 window on a private Xvfb server, for tests. Source it from a
# POSIX sh script:
#
#     . tests/xvfb/xwindow.sh
#     xw_require                      # exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing
#     xw_start_xvfb                   # a private server; DISPLAY points at it
#     xw_start ./stravikon            # starts it in $XW_DIR, waits for its "ready" line
#     xw_key Down Down Return         # one key at a time, each time waiting until it was read
#     xw_screenshot "$XW_DIR/a.png"   # the window, after the last frame was presented
#     xw_screen_pixel "$XW_DIR/a.png" 10 20    # prints the colour of a screen pixel: #RRGGBB
#     xw_wait_exit; echo "$XW_RC"     # the program's exit code
#     xw_cleanup                      # stops the program and Xvfb, removes $XW_DIR
#
# Everything it starts is a child of the calling script and is stopped by its pid when the
# script exits (xw_cleanup runs from an EXIT trap). The program runs with STRAVIKON_EVENT_LOG
# pointing at $XW_LOG and works in $XW_DIR, a fresh temporary directory (set XW_WORKDIR first
# to run it elsewhere). XW_KEEP=1 in the environment keeps $XW_DIR, screenshots and the
# program's stdout and stderr included, for a look after a failure.

XW_DIR=""
XW_LOG=""
XW_XVFB_PID=""
XW_APP_PID=""
XW_RC=""
XW_TIMEOUT=${XW_TIMEOUT:-30}   # seconds any single wait may take (a loaded machine, a sanitizer build)

xw_fail() {
    echo "FAIL: $*" >&2
    [ -n "${XW_KEEP:-}" ] && echo "(kept in $XW_DIR)" >&2
    if [ -n "$XW_LOG" ] && [ -f "$XW_LOG" ]; then
        echo "--- event log:" >&2
        tail -n 20 "$XW_LOG" >&2
    fi
    exit 1
}

xw_require() {
    for tool in Xvfb xdotool import convert; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed" >&2
            exit 77
        fi
    done
    XW_DIR=$(mktemp -d)
    XW_LOG="$XW_DIR/events.log"
    trap xw_cleanup EXIT
    trap 'exit 1' INT TERM HUP
}

xw_cleanup() {
    if [ -n "$XW_APP_PID" ] && kill -0 "$XW_APP_PID" 2>/dev/null; then
        kill -TERM "$XW_APP_PID" 2>/dev/null
        sleep 0.2
        kill -KILL "$XW_APP_PID" 2>/dev/null
    fi
    if [ -n "$XW_XVFB_PID" ]; then
        kill -TERM "$XW_XVFB_PID" 2>/dev/null
        wait "$XW_XVFB_PID" 2>/dev/null
    fi
    [ -n "$XW_DIR" ] && [ -z "${XW_KEEP:-}" ] && rm -rf "$XW_DIR"
}

# Polls until the command succeeds; fails after $XW_TIMEOUT seconds.
xw_until() {
    description=$1
    shift
    deadline=$(($(date +%s) + XW_TIMEOUT))
    while ! "$@"; do
        [ "$(date +%s)" -le "$deadline" ] || xw_fail "timed out waiting for $description"
        sleep 0.005
    done
}

xw_nonempty() { [ -s "$1" ]; }

# xw_start_xvfb [WIDTHxHEIGHTxDEPTH]: starts a private server on a free display number.
# -noreset: without it the server resets when its last client goes, and a client that connects
# in that moment (the next program, a window manager) is refused the display.
xw_start_xvfb() {
    geometry=${1:-1280x1024x24}
    Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$XW_DIR/display" 2>"$XW_DIR/xvfb.log" &
    XW_XVFB_PID=$!
    xw_until "Xvfb to start" xw_nonempty "$XW_DIR/display"
    DISPLAY=":$(tr -d '\n' <"$XW_DIR/display")"
    export DISPLAY
    # A known NumLock state: the keypad moves the cursor.
    if command -v numlockx >/dev/null 2>&1; then numlockx off; fi
}

xw_count() { grep -c "$1" "$XW_LOG" 2>/dev/null || true; }

xw_has_line() { grep -q "$1" "$XW_LOG" 2>/dev/null; }

# Running, and not merely a zombie waiting for `wait`.
xw_app_running() {
    [ -n "$XW_APP_PID" ] && [ -r "/proc/$XW_APP_PID/stat" ] &&
        [ "$(sed 's/.*) //' "/proc/$XW_APP_PID/stat" | cut -c1)" != Z ]
}

# xw_start PROGRAM [ARG...]: starts it in $XW_DIR (or $XW_WORKDIR) and waits for "ready".
xw_start() {
    : >"$XW_LOG"
    (cd "${XW_WORKDIR:-$XW_DIR}" && STRAVIKON_EVENT_LOG="$XW_LOG" exec "$@") \
        >"$XW_DIR/stdout" 2>"$XW_DIR/stderr" &
    XW_APP_PID=$!
    XW_RC=""
    xw_until "the window to be ready" xw_ready_or_gone
    xw_has_line '^ready$' || xw_fail "the program ended before its window was ready"
    # "ready" may come just before the first "wait": xw_key counts from that one.
    xw_until "the program to wait for its first key" xw_first_wait_or_gone
}

xw_first_wait_or_gone() { xw_has_line '^wait$' || ! xw_app_running; }

xw_ready_or_gone() { xw_has_line '^ready$' || ! xw_app_running; }

# xw_wait_line PATTERN: waits until a line of the event log matches (grep pattern).
xw_wait_line() { xw_until "a line '$1'" xw_has_line "$1"; }

xw_more_waits() { [ "$(xw_count '^wait$')" -gt "$xw_waits_before" ] || ! xw_app_running; }

# xw_key KEY...: sends each key with xdotool and waits until the program has read it and is
# waiting for the next one (or has ended). Keys are xdotool names: a, shift+a, Return, F1, Up.
# Each must give the program a key: send a lone modifier or lock key with xdotool itself.
xw_key() {
    for key in "$@"; do
        xw_waits_before=$(xw_count '^wait$')
        xdotool key "$key"
        xw_until "the program to read $key" xw_more_waits
    done
}

# xw_type TEXT: types the text, a key per character.
xw_type() {
    text=$1
    while [ -n "$text" ]; do
        rest=${text#?}
        char=${text%"$rest"}
        xw_waits_before=$(xw_count '^wait$')
        xdotool type -- "$char"
        xw_until "the program to read '$char'" xw_more_waits
        text=$rest
    done
}

xw_window_id() { xdotool search --name '^STRAVIKON$' | head -n 1; }

# xw_screenshot FILE: the window as a PNG.
xw_screenshot() {
    wid=$(xw_window_id)
    [ -n "$wid" ] || xw_fail "no window titled STRAVIKON"
    import -window "$wid" "$1" || xw_fail "screenshot failed"
}

xw_image_size() { convert "$1" -format '%w %h' info:; }

# xw_pixel FILE X Y: the colour of a pixel of the picture, as #RRGGBB.
xw_pixel() {
    convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6 | sed 's/^/#/'
}

# xw_screen_pixel FILE X Y: the colour of a pixel of the program's 640 x 480 screen, wherever the
# window shows it: the picture is centred in the window at a whole-number scale.
xw_screen_pixel() {
    set -- "$1" "$2" "$3" $(xw_image_size "$1")
    scale=$(( $4 / 640 < $5 / 480 ? $4 / 640 : $5 / 480 ))
    [ "$scale" -ge 1 ] || scale=1
    left=$(( ($4 - 640 * scale) / 2 ))
    top=$(( ($5 - 480 * scale) / 2 ))
    xw_pixel "$1" $((left + $2 * scale + scale / 2)) $((top + $3 * scale + scale / 2))
}

# xw_expect_pixel FILE X Y COLOUR WHAT: fails unless the screen pixel has that colour.
xw_expect_pixel() {
    got=$(xw_screen_pixel "$1" "$2" "$3")
    [ "$got" = "$4" ] || xw_fail "$5: pixel ($2,$3) is $got, expected $4"
}

xw_gone() { ! xw_app_running; }

# xw_wait_exit: waits for the program to end and puts its exit code in XW_RC.
xw_wait_exit() {
    xw_until "the program to end" xw_gone
    wait "$XW_APP_PID"
    XW_RC=$?
    XW_APP_PID=""
}

# xw_close_window HELPER: asks the window to close, as its close button does: HELPER is the
# wm_delete program built with the tests (it sends WM_DELETE_WINDOW; xdotool's windowclose
# destroys the window under the program's feet instead).
xw_close_window() {
    wid=$(xw_window_id)
    [ -n "$wid" ] || xw_fail "no window titled STRAVIKON"
    "$1" "$wid" || xw_fail "cannot ask the window to close"
}

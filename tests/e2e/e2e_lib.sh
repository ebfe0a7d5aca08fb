# Checks for the end-to-end runs, on top of tests/xvfb/xwindow.sh (source that first).

# e2e_replace_line FILE N TEXT: FILE with its Nth line (DOS line ends) replaced by TEXT.
e2e_replace_line() { e2e_replace_line_stdin "$2" "$3" <"$1"; }
e2e_replace_line_stdin() {
    awk -v n="$1" -v text="$2" 'BEGIN { RS = "\n"; ORS = "\n" } NR == n { print text "\r"; next } { print }'
}

# e2e_find DIR NAME: the file in DIR whose name is NAME ignoring case (the first one).
e2e_find() {
    found=$(ls "$1" | grep -ix -- "$2" | head -n 1)
    [ -n "$found" ] || xw_fail "no file $2 (in any case) in $1: $(ls "$1" | tr '\n' ' ')"
    echo "$1/$found"
}

# e2e_compare EXPECTED ACTUAL WHAT: byte for byte.
e2e_compare() {
    if ! cmp "$1" "$2" >&2; then
        diff "$1" "$2" | head -n 20 >&2
        xw_fail "$3 differs from the reference"
    fi
}

# The screenshot's scale and offset of the program's 640 x 480 screen in it.
e2e_geometry() {
    set -- $(xw_image_size "$1")
    e2e_scale=$(( $1 / 640 < $2 / 480 ? $1 / 640 : $2 / 480 ))
    [ "$e2e_scale" -ge 1 ] || e2e_scale=1
    e2e_left=$(( ($1 - 640 * e2e_scale) / 2 ))
    e2e_top=$(( ($2 - 480 * e2e_scale) / 2 ))
}

# e2e_count FILE X Y W H COLOUR: how many pixels of the screen area have the colour (#RRGGBB).
e2e_count() {
    e2e_geometry "$1"
    convert "$1" -crop "$(( $4 * e2e_scale ))x$(( $5 * e2e_scale ))+$(( e2e_left + $2 * e2e_scale ))+$(( e2e_top + $3 * e2e_scale ))" \
        +repage -depth 8 txt:- | grep -ci " $6"
}

# The text of one grid cell is black on light grey, 8 pixels high at its text y, up to
# 16 characters wide.
e2e_expect_text() {
    [ "$(e2e_count "$1" "$2" "$3" 120 8 '#000000')" -gt 0 ] || xw_fail "$4: no text at ($2,$3)"
}
e2e_expect_no_text() {
    n=$(e2e_count "$1" "$2" "$3" 120 8 '#000000')
    [ "$n" -eq 0 ] || xw_fail "$4: $n text pixels at ($2,$3)"
}

# e2e_same_cell A B X Y: whether the cell's text area looks the same in both screenshots.
e2e_same_cell() {
    e2e_geometry "$1"
    area="$(( 120 * e2e_scale ))x$(( 8 * e2e_scale ))+$(( e2e_left + $3 * e2e_scale ))+$(( e2e_top + $4 * e2e_scale ))"
    [ "$(convert "$1" -crop "$area" +repage -depth 8 txt:- | tail -n +2 | md5sum)" = \
      "$(convert "$2" -crop "$area" +repage -depth 8 txt:- | tail -n +2 | md5sum)" ]
}

# e2e_expect_status FILE WHAT: a status line in white on the black message strip, with the strip's
# dark grey outline at (maxx/2 - 120, maxy/2 + 37).
e2e_expect_status() {
    xw_expect_pixel "$1" 199 276 "#555555" "$2: strip outline"
    xw_expect_pixel "$1" 201 278 "#000000" "$2: strip inside"
    [ "$(e2e_count "$1" 200 280 240 10 '#FFFFFF')" -gt 0 ] || xw_fail "$2: no white text on the strip"
}


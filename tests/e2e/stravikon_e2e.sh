#!/bin/sh
# Usage: stravikon_e2e.sh STRAVIKON STRAVIKON_BATCH CORPUS_DIR
#
# The real program in a real window under a private Xvfb, typed at with xdotool as a user
# would, on drawings copied from the corpus into a temporary working directory: START A NEW
# TEMPLATE, a retyped cell, SAVE, PRINT (to a private print spooler that is the default
# destination), LOAD, SAVE again, EDIT A DXF FILE, QUIT with Y. What comes out is compared byte
# for byte with what stravikon-batch gives for the same work, and the screen is checked by
# pixels at the points that matter. Exits 77 (skipped) where Xvfb, xdotool or the corpus is
# missing; without cupsd the print step is left out.
set -u
program=$(realpath "$1") batch=$(realpath "$2") corpus=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../xvfb/xwindow.sh"
. "$here/../platform/printer/private_cupsd.sh"
. "$here/e2e_lib.sh"

xw_require
# The spooler's folder must be open to user lp, which runs its backend: not under XW_DIR.
cups_dir=$(mktemp -d)
trap 'cups_stop; rm -rf "$cups_dir"; xw_cleanup' EXIT
for f in langmuir-dxf-samples__gear.dxf libredwg__r11_entities-2d.dxf; do
    [ -f "$corpus/$f" ] || { echo "SKIP: $corpus/$f is not there" >&2; exit 77; }
done

work=$XW_DIR/work ref=$XW_DIR/ref
mkdir -p "$work" "$ref"
XW_WORKDIR=$work
# Lower case on disk, typed in capitals: names are looked up ignoring case.
cp "$corpus/langmuir-dxf-samples__gear.dxf" "$work/gear.dxf"
cp "$corpus/libredwg__r11_entities-2d.dxf" "$work/ENT2D.DXF"
cp "$work/ENT2D.DXF" "$ref/ENT2D.DXF"

printing=yes
cups_start "$cups_dir"
case $? in
    0) cups_add_queue capq && lpadmin -d capq || xw_fail "cannot set up the print queue" ;;
    77) printing=no; echo "note: cupsd is not installed, PRINT is not checked" >&2 ;;
    *) xw_fail "the private print spooler did not start" ;;
esac

# The references, from the batch tool on copies.
"$batch" new "$work/gear.dxf" "$ref/gear.tmp" || xw_fail "stravikon-batch new gear"
"$batch" new "$ref/ENT2D.DXF" "$ref/ent2d.tmp" || xw_fail "stravikon-batch new ent2d"
[ -s "$ref/gear.tmp" ] && [ -s "$ref/ent2d.tmp" ] || xw_fail "stravikon-batch new wrote no template"
# GEAR's first TO name retyped on screen as NEWNAME.
e2e_replace_line "$ref/gear.tmp" 4 NEWNAME >"$ref/out.tmp"
# The template to load: ENT2D's first layer renamed, with another colour.
e2e_replace_line "$ref/ent2d.tmp" 4 RENAMED | e2e_replace_line_stdin 6 5 >"$work/OTHER.TMP"
cp "$work/OTHER.TMP" "$ref/other.tmp"
"$batch" apply "$ref/other.tmp" "$ref/ENT2D.DXF" >/dev/null 2>&1 || xw_fail "stravikon-batch apply"
cmp -s "$ref/ENT2D.DXF" "$work/ENT2D.DXF" && xw_fail "the template to apply changes nothing: a useless check"

xw_start_xvfb
start=$(date +%s.%N)
xw_start "$program"

# --- the root menu at start: item 1 highlighted in light red
xw_screenshot "$XW_DIR/menu.png"
xw_expect_pixel "$XW_DIR/menu.png" 197 180 "#FF5555" "menu: highlight of item 1"
xw_expect_pixel "$XW_DIR/menu.png" 197 205 "#0000AA" "menu: no highlight on item 2"

# --- START A NEW TEMPLATE from GEAR (3 layers)
xw_key Return
xw_type GEAR
xw_key Return
[ -e "$work/TEMPFILE.CT2" ] && xw_fail "TEMPFILE.CT2 left behind"
xw_screenshot "$XW_DIR/grid.png"
e2e_expect_text "$XW_DIR/grid.png" 17 87 "new template: row 1 FROM name"
e2e_expect_text "$XW_DIR/grid.png" 17 111 "new template: row 3 FROM name"
e2e_expect_no_text "$XW_DIR/grid.png" 17 135 "new template: row 4 is empty"
xw_expect_pixel "$XW_DIR/grid.png" 327 89 "#FFFF55" "grid: cursor on the first TO cell"

# --- retype the first TO name
xw_key Delete
xw_type NEWNAME
xw_key Return
xw_screenshot "$XW_DIR/edited.png"
e2e_same_cell "$XW_DIR/grid.png" "$XW_DIR/edited.png" 17 87 || xw_fail "the edit changed a FROM cell"
e2e_same_cell "$XW_DIR/grid.png" "$XW_DIR/edited.png" 329 87 && xw_fail "the edited TO cell looks as before"

# --- SAVE THIS TEMPLATE as OUT
xw_key F1 Down Down Down Down Return
xw_type OUT
xw_key Return
xw_screenshot "$XW_DIR/saved.png"
e2e_expect_status "$XW_DIR/saved.png" "save: DONE"
xw_key space
e2e_compare "$ref/out.tmp" "$(e2e_find "$work" OUT.TMP)" "the saved template"

# --- PRINT THIS TEMPLATE
xw_key F1 Down Down Down Return
xw_key space
xw_screenshot "$XW_DIR/printed.png"
e2e_expect_status "$XW_DIR/printed.png" "print: status line"
xw_key space
if [ "$printing" = yes ]; then
    "$batch" print "$ref/out.tmp" >"$ref/out.prn" || xw_fail "stravikon-batch print"
    job=$(cups_wait_capture) || xw_fail "no print job reached the spooler's device"
    e2e_compare "$ref/out.prn" "$job" "the printed listing"
fi

# --- LOAD AN EXISTING TEMPLATE (ENT2D's, 2 layers), then SAVE it as COPY
xw_key F1 Down Return
xw_type other
xw_key Return
xw_screenshot "$XW_DIR/loaded.png"
e2e_same_cell "$XW_DIR/edited.png" "$XW_DIR/loaded.png" 329 87 && xw_fail "load: row 1 still shows NEWNAME"
e2e_same_cell "$XW_DIR/edited.png" "$XW_DIR/loaded.png" 17 99 && xw_fail "load: row 2 still shows GEAR's layer"
# Loading replaces only the slots the file holds: GEAR's third layer stays on screen in the
# slots past the loaded template's end.
e2e_same_cell "$XW_DIR/edited.png" "$XW_DIR/loaded.png" 17 111 || xw_fail "load: row 3 changed"
xw_key F1 Down Down Down Down Return
xw_type COPY
xw_key Return space
e2e_compare "$ref/other.tmp" "$(e2e_find "$work" COPY.TMP)" "the loaded template saved again"

# --- EDIT A DXF FILE: ENT2D with the loaded template
xw_key F1 Down Down Return
xw_type ent2d
xw_key Return
xw_screenshot "$XW_DIR/rewritten.png"
e2e_expect_status "$XW_DIR/rewritten.png" "rewrite: DONE"
xw_key space
[ -e "$work/TESTER.CT2" ] && xw_fail "TESTER.CT2 left behind"
e2e_compare "$ref/ENT2D.DXF" "$work/ENT2D.DXF" "the rewritten drawing"
cmp -s "$corpus/langmuir-dxf-samples__gear.dxf" "$work/gear.dxf" || xw_fail "GEAR changed"

# --- QUIT STRAVIKON with Y
xw_key F1 Down Down Down Down Down Return
xw_type y
xw_key Return
xw_wait_exit
[ "$XW_RC" = 1 ] || xw_fail "exit code $XW_RC after a confirmed quit, expected 1"
xw_has_line '^exit 1$' || xw_fail "no 'exit 1' in the event log"
end=$(date +%s.%N)
echo "end to end: all operations passed in $(awk "BEGIN { print $end - $start }") s from program start to exit"

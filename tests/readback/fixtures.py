"""Small drawings, each with a template, that put one rule of the translation by group code to
work. R2000 and later drawings are made by ezdxf (as today's writers make them); the R12 ones
from other writers are written out here tag by tag, since their oddities (group codes not
right-aligned, a handle before the name) are the point.

make(directory) writes NAME.dxf and NAME.tmp for every case and returns the cases:
(name, expectation) with expectation "translate", "refuse" or "refuse-or-add" (a TO line type
that is one of the usual standard patterns: the translator may add its definition)."""

import os
from typing import List, Sequence, Tuple

from dxftags import write_tags

LONG_NAME = "xref-Bishop-Overland-08$0$A-WALL"  # 32 bytes
LONGER_NAME = "Level-02-Structural-Grid-Annotation-Dimensions-Temporary-Xx"  # 59 bytes
CYRILLIC = "Стены-внеш"  # 19 bytes in UTF-8
CHINESE = "墙体-外墙"  # 13 bytes in UTF-8
LONG_CYRILLIC = "Стены-наружные-несущие"  # 43 bytes in UTF-8
MTEXT = "\\pxqc;lower case kept\\Pnext \\fArial|b0|i1;line{\\C1;red}"

Rows = Sequence[Tuple[str, str, str, str, str, str]]


def template_text(rows: Rows) -> bytes:
    return b"".join(cell.encode("utf-8") + b"\r\n" for row in rows for cell in row)


def same(name: str, lt: str = "CONTINUOUS", colour: str = "7"):
    return (name, lt, colour, name, lt, colour)


def to(name: str, lt: str, colour: str, new_name: str, new_lt: str = None, new_colour: str = None):
    return (name, lt, colour, new_name, new_lt or lt, new_colour or colour)


# --- R2000 and later, by ezdxf --------------------------------------------------------------


def rename_drawing(path: str) -> None:
    """Non-ASCII names, an off layer, a true colour, MTEXT codes, lower-case text, a block
    with entities on layer 0 and an attribute, $CLAYER on a translated layer."""
    import ezdxf
    doc = ezdxf.new("R2010")
    doc.linetypes.add("MYDASH", [0.75, 0.5, -0.25], description="Dashed __ __")
    doc.layers.add("WALLS", color=1, linetype="MYDASH")
    doc.layers.add("Doors", color=2)
    doc.layers.add("notes", color=3)
    doc.layers.add(CYRILLIC, color=6)
    doc.layers.add(CHINESE, color=8)
    doc.layers.add("Tinted", color=30, true_color=ezdxf.rgb2int((10, 20, 30)))
    doc.layers.add("Switched-Off", color=5).off()
    doc.layers.add("Untouched", color=9)
    doc.header["$CLAYER"] = "WALLS"
    door = doc.blocks.new("door", dxfattribs={"layer": "Doors"})
    door.add_line((0, 0), (1, 0), dxfattribs={"layer": "0", "color": 3, "linetype": "MYDASH"})
    door.add_line((0, 0), (0, 2), dxfattribs={"layer": "Doors", "color": 4})
    door.add_attdef("TAG", (0, 1), dxfattribs={"layer": "0"})
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "walls", "color": 1, "linetype": "MYDASH"})
    msp.add_line((0, 0), (0, 10), dxfattribs={"layer": "Untouched", "color": 2})
    msp.add_mtext(MTEXT, dxfattribs={"layer": "notes"})
    msp.add_text("lower case Text", dxfattribs={"layer": "NOTES", "color": 5})
    insert = msp.add_blockref("door", (5, 5), dxfattribs={"layer": "Doors"})
    insert.add_attrib("TAG", "value in lower case", (5, 6), dxfattribs={"layer": "Doors", "color": 6})
    for name in (CYRILLIC, CHINESE, "Tinted", "Switched-Off"):
        msp.add_circle((1, 1), 1, dxfattribs={"layer": name, "color": 7, "true_color": 0x102030})
    msp.add_lwpolyline([(0, 0), (1, 1), (2, 0)], dxfattribs={"layer": "0", "color": 2})
    doc.saveas(path)


RENAME_ROWS = [
    to(CYRILLIC.lower(), "CONTINUOUS", "6", "Wrong-Match"),  # only ASCII letters match either case
    to("WALLS", "MYDASH", "1", "Walls-New", "CONTINUOUS", "3"),
    to("Doors", "CONTINUOUS", "2", "doors-lower"),
    to("notes", "CONTINUOUS", "3", "NOTES"),  # case only
    to(CYRILLIC, "CONTINUOUS", "6", "Стены"),
    to(CHINESE, "CONTINUOUS", "8", "墙"),
    to("Tinted", "CONTINUOUS", "30", "Tinted", "CONTINUOUS", "31"),  # colour only: 420 goes
    to("Switched-Off", "CONTINUOUS", "-5", "Still-Off", "CONTINUOUS", "3"),  # stays off: -3
    same("Untouched", colour="9"),
    same("0"),
]


def long_names_drawing(path: str) -> None:
    """Names of 24 bytes and more (a template line the old reader split in two)."""
    import ezdxf
    doc = ezdxf.new("R2010")
    for colour, name in enumerate((LONG_NAME, LONGER_NAME, LONG_CYRILLIC, "Short"), start=1):
        doc.layers.add(name, color=colour)
        doc.modelspace().add_line((0, 0), (1, colour), dxfattribs={"layer": name, "color": 7})
    doc.header["$CLAYER"] = LONGER_NAME
    doc.saveas(path)


LONG_NAME_ROWS = [
    to(LONG_NAME, "CONTINUOUS", "1", LONG_NAME + "-renamed-to-a-longer-name"),
    to(LONGER_NAME, "CONTINUOUS", "2", "Short-From-Long"),
    to(LONG_CYRILLIC, "CONTINUOUS", "3", LONG_CYRILLIC + "-и-ещё"),
    to("Short", "CONTINUOUS", "4", "x" * 200),
]


def merge_drawing(path: str) -> None:
    """Two layers sent to one new name, one sent to a layer that exists; a paper-space
    viewport freezes a layer that goes, which also has an extension dictionary; xdata names a
    layer that is renamed."""
    import ezdxf
    doc = ezdxf.new("R2000")
    doc.appids.new("READBACK")
    for name, colour in (("A", 1), ("B", 2), ("C", 3), ("Exist", 4), ("Other", 5)):
        doc.layers.add(name, color=colour)
    doc.layers.get("B").new_extension_dict()
    doc.layers.get("C").off()
    msp = doc.modelspace()
    for name in ("A", "B", "C", "Exist", "Other"):
        line = msp.add_line((0, 0), (1, 1), dxfattribs={"layer": name, "color": 6})
        line.set_xdata("READBACK", [(1000, "on"), (1003, "A")])
    paper = doc.layout("Layout1")
    viewport = paper.add_viewport(center=(5, 5), size=(10, 10), view_center_point=(0, 0), view_height=10)
    viewport.frozen_layers = ["B", "Other"]
    doc.header["$CLAYER"] = "B"
    # Group 8 of an XRECORD is no layer (a drawing property, say) and stays.
    doc.objects.add_xrecord(doc.rootdict.dxf.handle).reset([(1, "last saved by"), (8, "A"), (302, "B")])
    doc.saveas(path)
    add_layer_index(path, ["A", "B", "Other"])


def add_layer_index(path: str, names) -> None:
    """A LAYER_INDEX object (names its layers by group 8), written in before OBJECTS ends."""
    data = open(path, "rb").read()
    seed_at = data.index(b"$HANDSEED")
    seed_value = data[seed_at:].split(b"\n")[2].strip()
    handle = int(seed_value, 16)
    tags = [(0, "LAYER_INDEX"), (5, "%X" % handle), (330, "0"), (100, "AcDbIndex"), (40, "2451545.0"),
            (100, "AcDbLayerIndex")]
    for name in names:
        tags += [(8, name), (360, "0"), (90, "1")]
    end = data.rindex(b"  0\nENDSEC")
    data = data[:end] + write_tags(tags, b"\n") + data[end:]
    data = data.replace(b"$HANDSEED\n  5\n" + seed_value, b"$HANDSEED\n  5\n" + b"%X" % (handle + 1), 1)
    with open(path, "wb") as f:
        f.write(data)


MERGE_ROWS = [
    to("A", "CONTINUOUS", "1", "Merged", "CONTINUOUS", "11"),
    to("B", "CONTINUOUS", "2", "MERGED", "CONTINUOUS", "12"),  # same TO, other case: first row wins
    to("C", "CONTINUOUS", "-3", "Exist", "CONTINUOUS", "13"),  # into an existing layer, C was off
    same("Exist", colour="4"),
    same("Other", colour="5"),
]


def with_bom(make):
    """The drawing `make` writes, with a UTF-8 byte order mark before its first line."""
    def write(path: str) -> None:
        make(path)
        data = open(path, "rb").read()
        with open(path, "wb") as f:
            f.write(b"\xef\xbb\xbf" + data)
    return write


def r2018_drawing(path: str) -> None:
    """An R2018 drawing as today's writers make it: a mixed-case layer with entities of its own
    colour, a block, $CLAYER on it."""
    import ezdxf
    doc = ezdxf.new("R2018")
    doc.layers.add("Walls", color=1)
    doc.layers.add("doors", color=2)
    block = doc.blocks.new("mark")
    block.add_circle((0, 0), 1, dxfattribs={"layer": "Walls", "color": 3})
    msp = doc.modelspace()
    msp.add_line((0, 0), (1, 0), dxfattribs={"layer": "WALLS", "color": 4})
    msp.add_text("lower case text", dxfattribs={"layer": "doors"})
    msp.add_blockref("mark", (2, 2), dxfattribs={"layer": "doors"})
    doc.header["$CLAYER"] = "Walls"
    doc.saveas(path)


def layer0_drawing(path: str) -> None:
    """Layer 0 sent to a layer that does not exist yet: entities on 0 in the layouts move, those
    on 0 inside an ordinary block definition stay (they take the insert's layer)."""
    import ezdxf
    doc = ezdxf.new("R2000")
    doc.layers.add("Kept", color=2)
    doc.layers.get("DEFPOINTS").off()
    block = doc.blocks.new("symbol")
    block.add_circle((0, 0), 1, dxfattribs={"layer": "0", "color": 1})
    block.add_line((0, 0), (1, 0), dxfattribs={"layer": "Kept"})
    msp = doc.modelspace()
    msp.add_line((0, 0), (1, 0), dxfattribs={"layer": "0", "color": 3})
    msp.add_blockref("symbol", (2, 2), dxfattribs={"layer": "0"})
    msp.add_point((3, 3), dxfattribs={"layer": "DEFPOINTS"})
    doc.layout("Layout1").add_line((0, 0), (2, 2), dxfattribs={"layer": "0"})
    doc.layouts.new("Layout2").add_line((0, 0), (3, 3), dxfattribs={"layer": "0", "color": 4})  # *Paper_Space0
    doc.header["$CLAYER"] = "0"
    doc.saveas(path)


LAYER0_ROWS = [
    to("0", "CONTINUOUS", "7", "Base", "CONTINUOUS", "5"),
    to("DEFPOINTS", "CONTINUOUS", "-7", "Kept", "CONTINUOUS", "2"),
    same("Kept", colour="2"),
]


def xref_drawing(path: str) -> None:
    """An external-reference layer (flag 16, resolved 32) with an entity on it in another
    case, a layer whose name holds \\ and * (which ezdxf will not write: put in after), the
    variable dictionary's HPLAYER and DIMLAYER naming layers, and $CLAYER on one of them."""
    import ezdxf
    doc = ezdxf.new("R2010")
    doc.layers.add("XREF|WALL", color=3).dxf.flags = 48
    doc.layers.add("ODDxNAME", color=2)
    doc.layers.add("Hatches", color=4)
    doc.layers.add("Doors", color=5)
    msp = doc.modelspace()
    msp.add_line((0, 0), (1, 0), dxfattribs={"layer": "xref|wall", "color": 1})
    msp.add_line((0, 0), (0, 1), dxfattribs={"layer": "oddxname", "color": 6})
    msp.add_line((0, 0), (1, 1), dxfattribs={"layer": "Doors", "color": 7})
    msp.add_line((0, 0), (2, 1), dxfattribs={"layer": "Hatches"})
    variables = doc.rootdict.get_required_dict("AcDbVariableDictionary")
    variables.add_dict_var("HPLAYER", "Hatches")
    variables.add_dict_var("DIMLAYER", "oddxname")
    variables.add_dict_var("DIMASSOC", "Hatches")  # a variable that names no layer stays
    doc.header["$CLAYER"] = "Hatches"
    doc.saveas(path)
    data = open(path, "rb").read()
    data = data.replace(b"\nODDxNAME\n", b"\nODD\\NAME*\n").replace(b"\noddxname\n", b"\nodd\\name*\n")
    with open(path, "wb") as f:
        f.write(data)


ODD = "ODD\\NAME*"
XREF_ROWS = [
    to("xref|wall", "CONTINUOUS", "3", "xref|wall", "CONTINUOUS", "6"),  # colour only; the name stays
    to(ODD, "CONTINUOUS", "2", ODD, "CONTINUOUS", "1"),  # its own \\ and *: recoloured
    to("Doors", "CONTINUOUS", "5", ODD.lower()),  # merged into it
    to("Hatches", "CONTINUOUS", "4", "Hatch-New"),  # HPLAYER and $CLAYER follow
]


def block_zero_drawing(path: str) -> None:
    """Entities on layer 0 only inside an ordinary block, and the current layer another: a row
    sending 0 elsewhere moves nothing, and still makes the new layer."""
    import ezdxf
    doc = ezdxf.new("R2000")
    doc.layers.add("Kept", color=2)
    block = doc.blocks.new("symbol")
    block.add_circle((0, 0), 1, dxfattribs={"layer": "0", "color": 1})
    doc.modelspace().add_blockref("symbol", (2, 2), dxfattribs={"layer": "Kept"})
    doc.header["$CLAYER"] = "Kept"
    doc.saveas(path)


# --- R12 from other writers, by hand ------------------------------------------------------


def r12_drawing(code) -> bytes:
    """An R12 drawing with every group code written by `code` (an int -> bytes function), a
    handle before the name in each LAYER entry, and lower-case text."""
    def layer(handle: str, name: str, colour: int, lt: str):
        return [(5, handle), (2, name), (70, "0"), (62, "%6d" % colour), (6, lt)]
    pairs = [
        (0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1009"), (9, "$HANDLING"), (70, "1"),
        (9, "$HANDSEED"), (5, "40"), (9, "$CLAYER"), (8, "Walls"), (9, "$CECOLOR"), (62, "256"),
        (0, "ENDSEC"), (0, "SECTION"), (2, "TABLES"),
        (0, "TABLE"), (2, "LTYPE"), (5, "1"), (70, "2"),
        (0, "LTYPE"), (5, "2"), (2, "CONTINUOUS"), (70, "0"), (3, "Solid line"), (72, "65"), (73, "0"), (40, "0.0"),
        (0, "LTYPE"), (5, "3"), (2, "DASHDOT2"), (70, "0"), (3, "Dash dot (.5x)"), (72, "65"), (73, "4"),
        (40, "0.5"), (49, "0.25"), (49, "-0.125"), (49, "0.0"), (49, "-0.125"),
        (0, "ENDTAB"),
        (0, "TABLE"), (2, "LAYER"), (5, "4"), (70, "4"),
        (0, "LAYER")] + layer("10", "0", 7, "CONTINUOUS") + [
        (0, "LAYER")] + layer("11", "Walls", 1, "CONTINUOUS") + [
        (0, "LAYER")] + layer("12", "Doors", -2, "DASHDOT2") + [
        (0, "LAYER")] + layer("13", "Text", 3, "CONTINUOUS") + [
        (0, "ENDTAB"), (0, "ENDSEC"),
        (0, "SECTION"), (2, "ENTITIES"),
        (0, "LINE"), (5, "20"), (8, "Walls"), (6, "DASHDOT2"), (62, "5"),
        (10, "0.0"), (20, "0.0"), (30, "0.0"), (11, "1.0"), (21, "1.0"), (31, "0.0"),
        (0, "LINE"), (5, "21"), (8, "walls"), (10, "0.0"), (20, "0.0"), (30, "0.0"), (11, "1.0"), (21, "1.0"), (31, "0.0"),
        (0, "TEXT"), (5, "22"), (8, "Text"), (62, "2"), (10, "0.0"), (20, "0.0"), (30, "0.0"), (40, "1.0"),
        (1, "lower case text stays"),
        (0, "POLYLINE"), (5, "23"), (8, "Doors"), (66, "1"), (10, "0.0"), (20, "0.0"), (30, "0.0"),
        (0, "VERTEX"), (5, "24"), (8, "Doors"), (62, "3"), (10, "0.0"), (20, "0.0"), (30, "0.0"),
        (0, "VERTEX"), (5, "25"), (8, "Doors"), (10, "1.0"), (20, "0.0"), (30, "0.0"),
        (0, "SEQEND"), (5, "26"), (8, "Doors"),
        (0, "CIRCLE"), (5, "27"), (8, "0"), (62, "4"), (10, "0.0"), (20, "0.0"), (30, "0.0"), (40, "1.0"),
        (0, "ARC"), (5, "28"), (62, "1"), (6, "DASHDOT2"), (8, "Walls"), (10, "0.0"), (20, "0.0"), (30, "0.0"),
        (40, "1.0"), (50, "0.0"), (51, "90.0"),
        (0, "ENDSEC"), (0, "EOF"),
    ]
    return write_tags([(code(c), v) for c, v in pairs])


def r12_oddities() -> bytes:
    """Line ends LF and CR LF by turns, a comment, a layer entry without a line type, and a
    layer whose name differs from another's only by a blank at its end."""
    pairs = [
        (999, "written by hand"), (0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1009"),
        (9, "$CLAYER"), (8, "Walls "), (0, "ENDSEC"), (0, "SECTION"), (2, "TABLES"),
        (0, "TABLE"), (2, "LTYPE"), (70, "1"),
        (0, "LTYPE"), (2, "CONTINUOUS"), (70, "0"), (3, "Solid line"), (72, "65"), (73, "0"), (40, "0.0"),
        (0, "ENDTAB"), (0, "TABLE"), (2, "LAYER"), (70, "3"),
        (0, "LAYER"), (2, "0"), (70, "0"), (62, "7"), (6, "CONTINUOUS"),
        (0, "LAYER"), (2, "Walls"), (70, "0"), (62, "1"),
        (0, "LAYER"), (2, "Walls "), (70, "0"), (62, "2"), (6, "CONTINUOUS"),
        (0, "ENDTAB"), (0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES"),
        (0, "LINE"), (8, "Walls"), (62, "3"), (10, "0.0"), (20, "0.0"), (30, "0.0"), (11, "1.0"), (21, "1.0"), (31, "0.0"),
        (0, "LINE"), (8, "Walls "), (62, "4"), (10, "0.0"), (20, "0.0"), (30, "0.0"), (11, "1.0"), (21, "1.0"), (31, "0.0"),
        (0, "ENDSEC"), (0, "EOF"),
    ]
    text = write_tags(pairs, b"\n")
    lines = text.split(b"\n")[:-1]
    return b"".join(line + (b"\r\n" if i % 3 == 0 else b"\n") for i, line in enumerate(lines))


R12_ROWS = [
    to("Walls", "CONTINUOUS", "1", "Walls-Translated", "DASHDOT2", "4"),
    to("Doors", "DASHDOT2", "-2", "doors", "CONTINUOUS", "6"),
    same("Text", colour="3"),
    same("0"),
]


# A sound row first (it must not be written either), then the one at fault.
SOUND_ROW = to("A", "CONTINUOUS", "1", "A-Renamed")
REFUSED_ROWS = (("name", to("C", "CONTINUOUS", "-3", "C<D")),
                ("name-comma", to("C", "CONTINUOUS", "-3", "C,D")),
                ("name-backquote", to("C", "CONTINUOUS", "-3", "C`D")),
                ("colour", to("C", "CONTINUOUS", "-3", "C", "CONTINUOUS", "300")),
                ("colour-zero", to("C", "CONTINUOUS", "-3", "C", "CONTINUOUS", "0")),
                ("linetype", to("C", "CONTINUOUS", "-3", "C", "NO-SUCH-PATTERN")))

# name, drawing (a function that writes it, or its text), rows, expectation
CASES = [
    ("rename", rename_drawing, RENAME_ROWS, "translate"),
    ("long-names", long_names_drawing, LONG_NAME_ROWS, "translate"),
    ("merge", merge_drawing, MERGE_ROWS, "translate"),
    ("layer0", layer0_drawing, LAYER0_ROWS, "translate"),
    # Two layers trading names: no merge, each keeps its own entities.
    ("swap", merge_drawing, [to("A", "CONTINUOUS", "1", "B"), to("B", "CONTINUOUS", "2", "A")], "translate"),
    # Two rows with one FROM: the first is used.
    ("same-from", merge_drawing, [to("A", "CONTINUOUS", "1", "First", "CONTINUOUS", "3"),
                                  to("a", "CONTINUOUS", "1", "Second", "CONTINUOUS", "4")], "translate"),
    ("r12-unpadded", r12_drawing(lambda c: b"%d" % c), R12_ROWS, "translate"),
    ("r12-two-columns", r12_drawing(lambda c: b"%2d" % c), R12_ROWS, "translate"),
    ("r12-mixed", r12_drawing(lambda c: b"%3d" % c if c != 8 else b"8"), R12_ROWS, "translate"),
    ("r12-oddities", r12_oddities(), [to("Walls", "CONTINUOUS", "1", "Walls-Renamed", "CONTINUOUS", "5"),
                                      same("Walls ", colour="2")], "translate"),
    ("r12-no-last-line-end", r12_drawing(lambda c: b"%d" % c)[:-2], R12_ROWS, "translate"),
    ("r12-ctrl-z", r12_drawing(lambda c: b"%d" % c) + b"\x1a", R12_ROWS, "translate"),
    ("unchanged", rename_drawing, [same(n[0], n[1], n[2]) for n in RENAME_ROWS], "translate"),
    # A byte order mark before the first line: read past, chosen by group code, and kept.
    ("r2018-bom", with_bom(r2018_drawing), [to("Walls", "CONTINUOUS", "1", "Walls-Renamed", "CONTINUOUS", "5"),
                                            to("doors", "CONTINUOUS", "2", "Doors-New")], "translate"),
    ("bom-rename", with_bom(rename_drawing), RENAME_ROWS, "translate"),
] + [
    ("refuse-" + suffix, merge_drawing, [SOUND_ROW, same("B", colour="2"), row], "refuse")
    for suffix, row in REFUSED_ROWS
] + [
    ("refuse-r12-linetype", r12_drawing(lambda c: b"%d" % c),
     [to("Walls", "CONTINUOUS", "1", "W2", "NO-SUCH-PATTERN")], "refuse"),
    ("xref", xref_drawing, XREF_ROWS, "translate"),
    ("refuse-xref-rename", xref_drawing, [to("XREF|WALL", "CONTINUOUS", "3", "Wall-Copy")], "refuse"),
    ("refuse-xref-target", xref_drawing, [to("Doors", "CONTINUOUS", "5", "XREF|WALL")], "refuse"),
    ("refuse-introduced", xref_drawing, [to("Doors", "CONTINUOUS", "5", "DOORS\\*")], "refuse"),
    ("layer0-in-blocks-only", block_zero_drawing, [to("0", "CONTINUOUS", "7", "NEW", "CONTINUOUS", "3")], "translate"),
    ("case-only-defpoints", layer0_drawing, [to("DEFPOINTS", "CONTINUOUS", "-7", "defpoints"),
                                             to("0", "CONTINUOUS", "7", "0")], "translate"),
    ("standard-linetype", merge_drawing, [to("A", "CONTINUOUS", "1", "A", "DASHED")], "refuse-or-add"),
    # One template over two drawings, one of which lacks the TO line type: that one is refused
    # and left as it is, the other translated (with the second drawing, merge, beside it).
    ("linetype-in-one-of-two", rename_drawing, [to("0", "CONTINUOUS", "7", "0", "MYDASH")], "translate, then refuse merge"),
]


def make(directory: str, names: Sequence[str] = ()) -> List[Tuple[str, str]]:
    """Writes NAME.dxf and NAME.tmp for the cases named (all where none are)."""
    os.makedirs(directory, exist_ok=True)
    made = []
    for name, drawing, rows, expect in CASES:
        if names and name not in names:
            continue
        path = os.path.join(directory, name + ".dxf")
        if callable(drawing):
            drawing(path)
        else:
            with open(path, "wb") as f:
                f.write(drawing)
        with open(os.path.join(directory, name + ".tmp"), "wb") as f:
            f.write(template_text(rows))
        made.append((name, expect))
    return made

#!/usr/bin/python3
"""stravikon-batch with CSV templates of layer properties, --bylayer and --purge, read back by
ezdxf.

    properties.py BATCH WORKDIR CASE   one case (drawings made here by ezdxf)
    properties.py list                 the case names, for CTest

Exit 0 when every check holds, 1 when one fails."""

import csv
import io
import os
import shutil
import subprocess
import sys
from typing import Callable, Dict, List, Sequence

import ezdxf

HEADER = ["from name", "from line type", "from colour", "to name", "to line type", "to colour"]


def run(command: List[str]) -> subprocess.CompletedProcess:
    return subprocess.run(command, capture_output=True, timeout=120)


def write_csv(path: str, header: Sequence[str], rows: Sequence[Sequence[str]]) -> None:
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\r\n")
    writer.writerow(header)
    writer.writerows(rows)
    open(path, "wb").write(out.getvalue().encode("utf-8"))


class Checks:
    def __init__(self) -> None:
        self.errors: List[str] = []

    def equal(self, what: str, got, want) -> None:
        if got != want:
            self.errors.append("%s: %r, expected %r" % (what, got, want))

    def true(self, what: str, condition: bool) -> None:
        if not condition:
            self.errors.append(what)

    def audit(self, path: str) -> "ezdxf.document.Drawing":
        doc = ezdxf.readfile(path)
        auditor = doc.audit()
        self.equal("audit errors of %s" % os.path.basename(path),
                   [str(e.message) for e in auditor.errors], [])
        return doc


def layer_state(doc) -> Dict[str, tuple]:
    return {layer.dxf.name: (layer.dxf.color, layer.rgb, layer.dxf.lineweight, round(layer.transparency, 2),
                             layer.dxf.plot, layer.description)
            for layer in doc.layers}


# --- fixtures -------------------------------------------------------------------------------


def styled_drawing(path: str, version: str = "R2010") -> None:
    """Layers with and without properties; entities with their own lineweight, transparency,
    plot style and material on each."""
    doc = ezdxf.new(version)
    walls = doc.layers.add("Walls", color=1)
    if version >= "R2004":
        walls.rgb = (10, 20, 30)
        walls.transparency = 0.3
    if version >= "R2000":
        walls.dxf.lineweight = 35
        walls.description = "outer walls"
        walls.dxf.plot = 0
    doc.layers.add("Doors", color=2)
    doc.layers.add("Doors-Old", color=4)
    doc.layers.add("Glass", color=5)
    msp = doc.modelspace()
    for layer in ("Walls", "Doors", "Doors-Old", "Glass"):
        attribs = {"layer": layer}
        if version >= "R2000":
            attribs["lineweight"] = 50
        line = msp.add_line((0, 0), (1, 1), dxfattribs=attribs)
        if version >= "R2004":
            line.transparency = 0.4
            line.dxf.material_handle = doc.materials.get("Global").dxf.handle
    doc.saveas(path)


def purge_drawing(path: str) -> None:
    """A layer for every kind of use, and one that nothing uses."""
    doc = ezdxf.new("R2010")
    for name in ("Used", "Unused", "InBlock", "Current", "FilterOnly", "StateOnly", "FrozenOnly", "XdataOnly",
                 "MergedAway"):
        doc.layers.add(name)
    doc.layers.add("Ext|Walls").dxf.flags = 16  # an external reference's layer: never purged
    msp = doc.modelspace()
    msp.add_line((0, 0), (1, 0), dxfattribs={"layer": "Used"})
    block = doc.blocks.new("B")
    block.add_line((0, 0), (1, 0), dxfattribs={"layer": "InBlock"})
    line = msp.add_line((0, 0), (2, 0), dxfattribs={"layer": "Used"})
    line.set_xdata("EZDXF", [(1003, "XdataOnly")])
    doc.header["$CLAYER"] = "Current"
    viewport = doc.layout("Layout1").add_viewport((5, 5), (5, 5), (0, 0), 10)
    viewport.frozen_layers = ["FrozenOnly"]
    states = doc.rootdict.get_required_dict("ACAD_LAYERSTATES")
    state = doc.objects.add_xrecord(states.dxf.handle)
    state.reset([(1, "STATE1"), (91, 0), (301, ""), (290, 0), (302, ""), (8, "StateOnly"), (90, 0), (62, 7)])
    states["STATE1"] = state
    filters = doc.rootdict.get_required_dict("ACAD_LAYERFILTERS")
    layer_filter = doc.objects.new_entity("LAYER_FILTER", dxfattribs={"owner": filters.dxf.handle})
    filters["F1"] = layer_filter
    doc.saveas(path)
    # ezdxf keeps a layer filter's layers as handles; the format names them by group 8.
    text = open(path, "rb").read()
    marker = b"AcDbLayerFilter\r\n" if b"\r\n" in text else b"AcDbLayerFilter\n"
    eol = marker[len(b"AcDbLayerFilter"):]
    assert text.count(marker) == 1
    open(path, "wb").write(text.replace(marker, marker + b"  8" + eol + b"FilterOnly" + eol))


# --- cases ----------------------------------------------------------------------------------


def case_columns(batch: str, work: str, c: Checks) -> None:
    """The TO columns set each property; a merge takes the first row's; moved entities keep
    their own properties unless --bylayer says otherwise; the TO name column first and the
    header in other case: columns are found by their names."""
    drawing = os.path.join(work, "styled.dxf")
    styled_drawing(drawing)
    header = ["TO NAME", "From Name", "from line type", "from colour", "to line type", "to colour",
              "from lineweight", "to true colour", "to lineweight", "to transparency", "to plot", "to description"]
    rows = [
        ["Walls", "Walls", "Continuous", "1", "Continuous", "1", "35", "#FF8000", "50", "20", "yes", "new, desc"],
        ["Doors-New", "Doors", "Continuous", "2", "Continuous", "3", "", "#010203", "70", "60", "no", "doors"],
        ["Doors-New", "Doors-Old", "Continuous", "4", "Continuous", "4", "", "#FFFFFF", "9", "10", "yes", "old"],
        ["Glass", "Glass", "Continuous", "5", "Continuous", "5", "", "", "", "", "", ""],
    ]
    template = os.path.join(work, "props.csv")
    write_csv(template, header, rows)
    for option, bylayer in (([], set()), (["--bylayer=all"], {"lineweight", "transparency", "material"}),
                            (["--bylayer", "Lineweight"], {"lineweight"})):
        out = os.path.join(work, "out%d.dxf" % len(option))
        done = run([batch, "apply"] + option + ["-o", out, template, drawing])
        c.equal("apply %s exit (%s)" % (option, done.stderr.decode()), done.returncode, 0)
        if done.returncode != 0:
            continue
        doc = c.audit(out)
        state = layer_state(doc)
        c.equal("Walls", state.get("Walls"), (1, (255, 128, 0), 50, 0.2, 1, "new, desc"))
        c.equal("Doors-New (the first row's)", state.get("Doors-New"), (3, (1, 2, 3), 70, 0.6, 0, "doors"))
        c.equal("Glass (empty cells)", state.get("Glass"), (5, None, -3, 0.0, 1, ""))
        c.true("Doors and Doors-Old merged", "Doors" not in state and "Doors-Old" not in state)
        c.true("the APPID table holds the applications",
               {"AcCmTransparency", "AcAecLayerStandard"} <= {a.dxf.name for a in doc.appids})
        for line in doc.modelspace().query("LINE"):
            moved = line.dxf.layer == "Doors-New"
            gone = bylayer if moved else set()
            c.equal("%s: lineweight" % line.dxf.layer, line.dxf.hasattr("lineweight"), "lineweight" not in gone)
            c.equal("%s: transparency" % line.dxf.layer, line.dxf.hasattr("transparency"), "transparency" not in gone)
            c.equal("%s: material" % line.dxf.layer, line.dxf.hasattr("material_handle"), "material" not in gone)
    # Without --bylayer, every byte of an entity stays: only the layer table and APPID change.
    before = open(drawing, "rb").read()
    after = open(os.path.join(work, "out0.dxf"), "rb").read()
    entities = lambda data: data[data.index(b"ENTITIES"):data.index(b"OBJECTS")]
    c.equal("ENTITIES without --bylayer", entities(after).replace(b"Doors-New", b"Doors"),
            entities(before).replace(b"Doors-Old", b"Doors"))


def case_refusal(batch: str, work: str, c: Checks) -> None:
    """A property the drawing's version cannot hold refuses the drawing, names the row, and
    leaves the drawing as it was; one it can hold goes through."""
    header = HEADER + ["to true colour", "to lineweight", "to transparency", "to plot", "to description"]
    cells = {"to true colour": "#102030", "to lineweight": "25", "to transparency": "50", "to plot": "no",
             "to description": "d"}
    needs_2004 = {"to true colour", "to transparency"}
    for version in ("R12", "R2000", "R2004"):
        drawing = os.path.join(work, "v%s.dxf" % version)
        styled_drawing(drawing, version)
        before = open(drawing, "rb").read()
        for column, value in cells.items():
            row = ["Glass", "Continuous", "5", "Glass", "Continuous", "5"] + \
                  [value if h == column else "" for h in header[6:]]
            template = os.path.join(work, "one.csv")
            write_csv(template, header, [["Doors", "Continuous", "2", "Doors", "Continuous", "2", "", "", "", "", ""],
                                         row])
            done = run([batch, "apply", "--group-codes", template, drawing])
            held = version == "R2004" or (version == "R2000" and column not in needs_2004)
            what = "%s in %s" % (column, version)
            if held:
                c.equal(what + ": exit (%s)" % done.stderr.decode(), done.returncode, 0)
                open(drawing, "wb").write(before)
                continue
            c.equal(what + ": exit", done.returncode, 1)
            c.true(what + ": the message names row 2 and the column: %r" % done.stderr.decode(),
                   b"row 2" in done.stderr and column.encode() in done.stderr)
            c.true(what + ": the drawing changed", open(drawing, "rb").read() == before)
    # Read line by line, no property is kept: refused too.
    drawing = os.path.join(work, "vR12.dxf")
    done = run([batch, "apply", "--line-by-line", template, drawing])
    c.equal("line by line: exit", done.returncode, 1)
    c.true("line by line: message %r" % done.stderr.decode(), b"line by line" in done.stderr)


def case_six_columns(batch: str, work: str, c: Checks) -> None:
    """A CSV of the six columns applies as the same rows in a six-line template do."""
    drawing = os.path.join(work, "styled.dxf")
    styled_drawing(drawing)
    rows = [["Walls", "Continuous", "1", "Walls-2", "Continuous", "3"],
            ["Doors", "Continuous", "2", "Glass", "Continuous", "2"]]
    write_csv(os.path.join(work, "six.csv"), HEADER, rows)
    open(os.path.join(work, "six.tmp"), "wb").write(b"".join(cell.encode() + b"\r\n" for row in rows for cell in row))
    outputs = []
    for template in ("six.csv", "six.tmp"):
        out = os.path.join(work, template + ".dxf")
        done = run([batch, "apply", "-o", out, os.path.join(work, template), drawing])
        c.equal(template + ": exit", done.returncode, 0)
        outputs.append(open(out, "rb").read() if os.path.exists(out) else b"")
    c.true("the CSV and the .TMP give other bytes", outputs[0] == outputs[1] and outputs[0] != b"")


def case_new_csv(batch: str, work: str, c: Checks) -> None:
    """new into a .csv writes every column from the drawing; applied unchanged, it changes no
    byte; edited, it applies (R12 drawings get empty property cells)."""
    for version in ("R12", "R2010"):
        drawing = os.path.join(work, "new%s.dxf" % version)
        styled_drawing(drawing, version)
        template = os.path.join(work, "new%s.CSV" % version)
        done = run([batch, "new", drawing, template])
        c.equal("new %s: exit (%s)" % (version, done.stderr.decode()), done.returncode, 0)
        table = list(csv.reader(io.StringIO(open(template, encoding="utf-8").read())))
        c.equal("header", table[0][:6], HEADER)
        walls = dict(zip(table[0], next(r for r in table if r[0] == "Walls")))
        if version == "R2010":
            c.equal("Walls's cells", [walls["to " + k] for k in ("true colour", "lineweight", "transparency", "plot",
                                                                  "description")],
                    ["#0A141E", "35", "30", "no", "outer walls"])
            c.equal("from = to", [walls["from " + k] for k in ("true colour", "lineweight")], ["#0A141E", "35"])
        else:
            c.equal("R12 cells", [walls[h] for h in table[0][6:]], [""] * 10)
        before = open(drawing, "rb").read()
        done = run([batch, "apply", template, drawing])
        c.equal("apply unchanged %s: exit (%s)" % (version, done.stderr.decode()), done.returncode, 0)
        c.true("apply unchanged %s changed the drawing" % version, open(drawing, "rb").read() == before)
    # Edited in a spreadsheet: one cell.
    template = os.path.join(work, "newR2010.CSV")
    table = list(csv.reader(io.StringIO(open(template, encoding="utf-8").read())))
    column = table[0].index("to lineweight")
    for row in table[1:]:
        if row[0] == "Doors":
            row[column] = "100"
    write_csv(template, table[0], table[1:])
    drawing = os.path.join(work, "newR2010.dxf")
    c.equal("edited: exit", run([batch, "apply", template, drawing]).returncode, 0)
    c.equal("Doors lineweight", c.audit(drawing).layers.get("Doors").dxf.lineweight, 100)


def case_purge(batch: str, work: str, c: Checks) -> None:
    """Only the layer nothing uses goes (and one merged into it); the dry run and the report
    name the same; an identity template purges and renames nothing."""
    drawing = os.path.join(work, "purge.dxf")
    purge_drawing(drawing)
    names = [layer.dxf.name for layer in ezdxf.readfile(drawing).layers]
    identity = os.path.join(work, "same.csv")
    write_csv(identity, HEADER, [[n, "Continuous", "7", n, "Continuous", "7"] for n in names])
    merging = os.path.join(work, "merge.csv")
    write_csv(merging, HEADER, [["MergedAway", "Continuous", "7", "Used", "Continuous", "7"]])
    # (template, purged, merged away)
    for template, purged, merged in ((identity, ["Unused", "MergedAway"], []), (merging, ["Unused"], ["MergedAway"])):
        report = os.path.join(work, "report.jsonl")
        dry = run([batch, "apply", "--purge", "--dry-run", "-v", template, drawing])
        out = os.path.join(work, "purged.dxf")
        done = run([batch, "apply", "--purge", "--report", report, "-o", out, template, drawing])
        c.equal("purge exit (%s)" % done.stderr.decode(), done.returncode, 0)
        if done.returncode != 0:
            continue
        doc = c.audit(out)
        left = {layer.dxf.name for layer in doc.layers}
        c.equal("layers left", left, set(names) - set(purged) - set(merged))
        c.equal("the report's purged", sorted(report_line(report).get("purged", [])), sorted(purged))
        c.true("the dry run lists %s: %r" % (purged, dry.stderr.decode()),
               all(name.encode() in dry.stderr for name in purged) and b"purged" in dry.stderr)
        c.true("purged layers called absent: %r" % dry.stderr.decode(), b"rows not found" not in dry.stderr)
        c.equal("the LAYER table's count", layer_count(open(out, "rb").read()), len(left))
    # Without --purge, the identity template changes nothing.
    before = open(drawing, "rb").read()
    run([batch, "apply", identity, drawing])
    c.true("identity without --purge changed the drawing", open(drawing, "rb").read() == before)


def layer_count(data: bytes) -> int:
    lines = data.replace(b"\r\n", b"\n").split(b"\n")
    at = next(i for i in range(len(lines) - 1) if lines[i].strip() == b"2" and lines[i + 1] == b"LAYER"
              and lines[i - 1] == b"TABLE")
    return int(lines[lines.index(b" 70", at) + 1])


def report_line(path: str) -> dict:
    import json
    return json.loads(open(path, encoding="utf-8").readline())


def case_bad_csv(batch: str, work: str, c: Checks) -> None:
    """Unknown columns and bad cells are refused, naming them; nothing is written."""
    drawing = os.path.join(work, "styled.dxf")
    styled_drawing(drawing)
    before = open(drawing, "rb").read()
    base = ["Walls", "Continuous", "1", "Walls", "Continuous", "1"]
    for header, cell, named in ((HEADER + ["to colour name"], "x", b"to colour name"),
                                (HEADER + ["to lineweight"], "33", b"to lineweight"),
                                (HEADER + ["to transparency"], "95", b"to transparency"),
                                (HEADER + ["to plot"], "maybe", b"to plot"),
                                (HEADER + ["to true colour"], "#12345", b"to true colour")):
        template = os.path.join(work, "bad.csv")
        write_csv(template, header, [base + [cell]])
        done = run([batch, "apply", template, drawing])
        c.equal("%s: exit" % named, done.returncode, 1)
        c.true("%s: message %r" % (named, done.stderr.decode()), named in done.stderr)
    c.true("a refused template changed the drawing", open(drawing, "rb").read() == before)


CASES: Dict[str, Callable[[str, str, Checks], None]] = {
    "columns": case_columns,
    "refusal": case_refusal,
    "six_columns": case_six_columns,
    "new_csv": case_new_csv,
    "purge": case_purge,
    "bad_csv": case_bad_csv,
}


def main(argv: List[str]) -> int:
    if argv[1:] == ["list"]:
        print(";".join(CASES))
        return 0
    if len(argv) != 4 or argv[3] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    batch, work, name = argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    checks = Checks()
    CASES[name](batch, work, checks)
    for e in checks.errors[:40]:
        print(e)
    print("sound" if not checks.errors else "%d faults" % len(checks.errors))
    return 1 if checks.errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

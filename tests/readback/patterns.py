#!/usr/bin/python3
"""stravikon-batch apply with templates of pattern rows, read back by ezdxf: each layer a pattern
matches goes to the name, line type and colour the case expects (and its entities with it), the
layers no row takes stay, and the bytes are those of the template `expand` gives for the drawing
(where that is a template: 400 rows at most). A drawing whose patterns give more rows than a
template holds is applied all the same: its report lists every row, and check names every layer.

    patterns.py BATCH WORKDIR CASE   one case (drawings made here)
    patterns.py list                 the case names, for CTest

Exit 0 when every check holds, 1 when one fails."""

import json
import os
import shutil
import subprocess
import sys
from typing import Callable, Dict, List, NamedTuple, Sequence, Tuple

import ezdxf

from dxftags import write_tags
from fixtures import template_text


def run(command: List[str]) -> subprocess.CompletedProcess:
    return subprocess.run(command, capture_output=True, timeout=120)


def modern_drawing(path: str) -> None:
    """R2010 by ezdxf: layers for each kind of pattern, and an entity on every layer."""
    doc = ezdxf.new("R2010", setup=True)
    for name, colour, line_type in (("OLD-Wall", 1, "DASHED"), ("OLD-Door", 2, "Continuous"),
                                    ("Xa1", 4, "CENTER"), ("Xb22", 5, "Continuous"),
                                    ("Keep", 3, "Continuous")):
        doc.layers.add(name, color=colour, linetype=line_type)
    msp = doc.modelspace()
    for name in ("OLD-Wall", "old-wall", "OLD-Door", "Xa1", "Xb22", "Keep", "0", "DEFPOINTS"):
        msp.add_line((0, 0), (1, 1), dxfattribs={"layer": name})
    doc.header["$CLAYER"] = "OLD-Wall"
    doc.saveas(path)


def r12_drawing(path: str) -> None:
    """R12 as its own CAD program writes it: group codes right-aligned, no handles."""
    def layer(name: str, colour: int, lt: str):
        return [(0, "LAYER"), (2, name), (70, "0"), (62, "%6d" % colour), (6, lt)]
    pairs = [
        (0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1009"), (9, "$CLAYER"), (8, "Walls"),
        (0, "ENDSEC"), (0, "SECTION"), (2, "TABLES"),
        (0, "TABLE"), (2, "LTYPE"), (70, "2"),
        (0, "LTYPE"), (2, "CONTINUOUS"), (70, "0"), (3, "Solid line"), (72, "65"), (73, "0"), (40, "0.0"),
        (0, "LTYPE"), (2, "DASHDOT2"), (70, "0"), (3, "Dash dot (.5x)"), (72, "65"), (73, "2"),
        (40, "0.5"), (49, "0.25"), (49, "-0.25"),
        (0, "ENDTAB"), (0, "TABLE"), (2, "LAYER"), (70, "5")]
    pairs += layer("0", 7, "CONTINUOUS") + layer("Walls", 1, "CONTINUOUS") + layer("Doors", -2, "DASHDOT2")
    pairs += layer("Wx", 6, "CONTINUOUS") + layer("Text", 3, "CONTINUOUS")
    pairs += [(0, "ENDTAB"), (0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES")]
    for name in ("Walls", "walls", "Doors", "Wx", "Text", "0"):
        pairs += [(0, "LINE"), (8, name), (62, "5"), (10, "0.0"), (20, "0.0"), (30, "0.0"),
                  (11, "1.0"), (21, "1.0"), (31, "0.0")]
    pairs += [(0, "ENDSEC"), (0, "EOF")]
    with open(path, "wb") as f:
        f.write(write_tags(pairs))


MANY = 2000


def many_layers(path: str) -> None:
    """R12 with 2,000 layers L-0000 to L-1999 (and one named otherwise), an entity on each."""
    pairs = [(0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1009"), (9, "$CLAYER"), (8, "L-0000"),
             (0, "ENDSEC"), (0, "SECTION"), (2, "TABLES"), (0, "TABLE"), (2, "LTYPE"), (70, "1"),
             (0, "LTYPE"), (2, "CONTINUOUS"), (70, "0"), (3, "Solid line"), (72, "65"), (73, "0"), (40, "0.0"),
             (0, "ENDTAB"), (0, "TABLE"), (2, "LAYER"), (70, "%d" % (MANY + 2))]
    names = ["0", "Keep"] + ["L-%04d" % k for k in range(MANY)]
    for k, name in enumerate(names):
        pairs += [(0, "LAYER"), (2, name), (70, "0"), (62, "%6d" % (k % 255 + 1)), (6, "CONTINUOUS")]
    pairs += [(0, "ENDTAB"), (0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES")]
    for name in names:
        pairs += [(0, "LINE"), (8, name), (10, "0.0"), (20, "0.0"), (30, "0.0"),
                  (11, "1.0"), (21, "1.0"), (31, "0.0")]
    pairs += [(0, "ENDSEC"), (0, "EOF")]
    with open(path, "wb") as f:
        f.write(write_tags(pairs))


def many_expected() -> Dict[str, Tuple[str, str, int]]:
    # Layer L-k is entry k + 2 of the table: its colour is (k + 2) % 255 + 1.
    expected = {"L-%04d" % k: ("N-%04d" % k, "CONTINUOUS", (k + 2) % 255 + 1) for k in range(MANY)}
    expected["L-0005"] = ("FIVE", "CONTINUOUS", 2)
    expected["L-1999"] = ("LAST", "CONTINUOUS", 3)
    return expected


class Case(NamedTuple):
    drawing: Callable[[str], None]
    rows: Sequence[Tuple[str, str, str, str, str, str]]
    ways: Sequence[Sequence[str]]
    # FROM layer (any case) -> TO name, line type, colour; every other layer stays as it is
    expected: Dict[str, Tuple[str, str, int]]
    # the patterns give at most the 400 rows of a template: `expand` writes them
    expandable: bool = True


CASES: Dict[str, Case] = {
    # A capture, an exact row before the pattern that would take its layer, `?` and `*` in
    # their order, a catch-all that never takes 0 or DEFPOINTS.
    "modern": Case(modern_drawing, [
        ("OLD-*", "*", "*", "NEW-*", "*", "*"),
        ("OLD-DOOR", "Continuous", "2", "Door-Exact", "Continuous", "6"),
        ("X?*", "*", "*", "Y-*-?", "Continuous", "*"),
        ("*", "*", "*", "ALL-*", "*", "9"),
    ], [[]], {
        "OLD-Wall": ("NEW-Wall", "DASHED", 1),
        "OLD-Door": ("Door-Exact", "Continuous", 6),
        "Xa1": ("Y-a-1", "Continuous", 4),
        "Xb22": ("Y-b-22", "Continuous", 5),
        "Keep": ("ALL-Keep", "Continuous", 9),
    }),
    # Both ways over one R12 drawing; a pattern row's own line type and colour where it gives them.
    "r12": Case(r12_drawing, [
        ("W?", "*", "*", "SMALL-?", "DASHDOT2", "*"),
        ("W*", "*", "*", "X-W*", "*", "3"),
        ("D?OR?", "*", "*", "PORTAL", "*", "*"),
    ], [[], ["--line-by-line"], ["--group-codes"]], {
        "Walls": ("X-Walls", "CONTINUOUS", 3),
        "Doors": ("PORTAL", "DASHDOT2", -2),
        "Wx": ("SMALL-x", "DASHDOT2", 6),
    }),
    # 2,000 layers one pattern takes, with an exact row before it and one after: 2,000 rows
    # for this drawing, five times a template's 400, on both ways.
    "many": Case(many_layers, [
        ("L-0005", "CONTINUOUS", "8", "FIVE", "CONTINUOUS", "2"),
        ("L-*", "*", "*", "N-*", "*", "*"),
        ("L-1999", "CONTINUOUS", "217", "LAST", "CONTINUOUS", "3"),
    ], [[], ["--line-by-line"], ["--group-codes"]], many_expected(), expandable=False),
}


def layers_of(path: str) -> Dict[str, Tuple[str, str, int]]:
    # ezdxf makes a DEFPOINTS entry of its own where a drawing lacks one: left out.
    doc = ezdxf.readfile(path)
    return {layer.dxf.name.upper(): (layer.dxf.name, layer.dxf.linetype, layer.dxf.color) for layer in doc.layers
            if layer.dxf.name.upper() != "DEFPOINTS"}


def entity_layers(path: str) -> List[str]:
    return [e.dxf.layer for e in ezdxf.readfile(path).modelspace()]


def check_many_report(batch: str, work: str, template: str, original: str, case: Case,
                      way: Sequence[str]) -> List[str]:
    """The dry run's report lists a row for each layer a row took, under the template's row;
    check counts every layer a row takes as named."""
    label = " ".join(way) or "chosen way"
    errors = []
    report = os.path.join(work, "report.jsonl")
    if os.path.exists(report):
        os.remove(report)
    done = run([batch, "apply", "-q", "--dry-run", "--report", report] + list(way) + [template, original])
    if done.returncode != 0:
        return ["%s: dry run exited %d: %s" % (label, done.returncode, done.stderr.decode().strip())]
    with open(report, encoding="utf-8") as f:
        drawing = json.loads(f.readline())
    rows = {(r["from"].upper(), r["row"], r.get("pattern")) for r in drawing["rows"]}
    want = {(layer.upper(), 2, "L-*") for layer in case.expected}
    want -= {("L-0005", 2, "L-*"), ("L-1999", 2, "L-*")}
    want |= {("L-0005", 1, None), ("L-1999", 3, None)}
    if len(drawing["rows"]) != len(case.expected) or rows != want:
        errors.append("%s: the report lists %d rows, %d of them not as expected" %
                      (label, len(drawing["rows"]), len(rows ^ want)))
    if any(r["entities"] != 1 for r in drawing["rows"]):
        errors.append("%s: a row of the report did not rename its one entity" % label)
    os.remove(report)
    done = run([batch, "check", "-q", "--report", report] + list(way) + [template, original])
    with open(report, encoding="utf-8") as f:
        checked = json.loads(f.readline())
    # Only KEEP (and layer 0) are named by no row.
    missed = sorted(name.upper() for name in checked.get("missed", []))
    if done.returncode != 1 or not set(missed) <= {"0", "KEEP"} or "KEEP" not in missed:
        errors.append("%s: check exited %d and missed %r, expected 1 and KEEP" % (label, done.returncode, missed))
    return errors


def check_way(batch: str, work: str, name: str, case: Case, way: Sequence[str]) -> List[str]:
    label = " ".join(way) or "chosen way"
    original = os.path.join(work, name + ".dxf")
    template = os.path.join(work, name + ".tmp")
    by_patterns = os.path.join(work, name + ".patterns.dxf")
    by_rows = os.path.join(work, name + ".rows.dxf")
    expanded = os.path.join(work, name + ".expanded.tmp")
    shutil.copyfile(original, by_patterns)
    shutil.copyfile(original, by_rows)
    errors = []
    done = run([batch, "apply", "-q"] + list(way) + [template, by_patterns])
    if done.returncode != 0:
        return ["%s: apply exited %d: %s" % (label, done.returncode, done.stderr.decode().strip())]
    done = run([batch, "expand", "-f"] + list(way) + [template, original, expanded])
    if not case.expandable:
        # The expansion is no template: expand refuses it, and apply goes on all the same.
        if done.returncode == 0:
            errors.append("%s: expand wrote a template of more than 400 rows" % label)
        errors += check_many_report(batch, work, template, original, case, way)
    elif done.returncode != 0:
        return ["%s: expand exited %d: %s" % (label, done.returncode, done.stderr.decode().strip())]
    else:
        run([batch, "apply", "-q"] + list(way) + [expanded, by_rows])
        if open(by_patterns, "rb").read() != open(by_rows, "rb").read():
            errors.append("%s: the pattern template and its expansion give other bytes" % label)

    # Line by line every name is written in capitals: names are compared so there.
    capitals = way == ["--line-by-line"] or (not way and name in ("r12", "many"))  # R12 goes line by line
    fold = (lambda s: s.upper()) if capitals else (lambda s: s)
    mapping = {k.upper(): v for k, v in case.expected.items()}
    before = layers_of(original)
    after = layers_of(by_patterns)
    want = {}
    for key, (layer, line_type, colour) in before.items():
        new_name, new_type, new_colour = mapping.get(key, (layer, line_type, colour))
        want[new_name.upper()] = (fold(new_name), fold(new_type), new_colour)
    got = {k: (v[0], v[1].upper() if capitals else v[1], v[2]) for k, v in after.items()}
    if got != want:
        wrong = sorted(set(got) ^ set(want) | {k for k in set(got) & set(want) if got[k] != want[k]})[:5]
        errors.append("%s: layer table %r, expected %r" % (label, {k: got.get(k) for k in wrong},
                                                           {k: want.get(k) for k in wrong}))
    moved = [fold(mapping.get(layer.upper(), (layer,))[0]) for layer in entity_layers(original)]
    written = entity_layers(by_patterns)
    if written != moved:
        wrong = [k for k in range(max(len(written), len(moved)))
                 if k >= len(written) or k >= len(moved) or written[k] != moved[k]][:5]
        errors.append("%s: entity layers %r, expected %r (of %d)" % (
            label, [written[k] if k < len(written) else None for k in wrong],
            [moved[k] if k < len(moved) else None for k in wrong], len(moved)))
    return errors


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
    case = CASES[name]
    case.drawing(os.path.join(work, name + ".dxf"))
    with open(os.path.join(work, name + ".tmp"), "wb") as f:
        f.write(template_text(case.rows))
    errors = []
    for way in case.ways:
        errors += check_way(batch, work, name, case, way)
    for e in errors[:40]:
        print(e)
    print("sound" if not errors else "%d faults" % len(errors))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/python3
"""stravikon-batch translating by group code, read back.

    run_engine.py BATCH WORKDIR fixture NAME   one drawing of fixtures.py with its template
    run_engine.py BATCH WORKDIR corpus FILE    a real drawing: every layer but 0 and DEFPOINTS
                                               renamed, one pair merged, one colour changed;
                                               then three templates of random changes
    run_engine.py list                         the fixture names, for CTest

A corpus drawing that the tool would read line by line is read by group code as asked
(--group-codes); a binary one must be refused. Exit 0 when the output reads back sound, 1 when
not, 77 (skipped) where the tool has no translation by group code, the drawing is absent, or
the case fails with a fault listed in KNOWN_FAULTS (which names it)."""

import json
import os
import random
import shutil
import subprocess
import sys
from typing import List, Optional, Tuple

import fixtures
import readback
from dxftags import layer_entries, read_tags, upper, way

SKIP = 77

# Cases that fail through a fault of the translator already reported: what the first of its
# errors then says (the faults found after it follow from it), and the fault. They are still
# run: a listed case that passes says so, and any other failure fails.
KNOWN_FAULTS: dict = {}


def run(command: List[str]) -> Tuple[int, str, str]:
    done = subprocess.run(command, capture_output=True, timeout=120)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def has_group_codes(batch: str) -> bool:
    _, out, err = run([batch, "--help"])
    return "--group-codes" in out + err


def expected_rows(drawing: bytes) -> List[Tuple[bytes, bytes, bytes]]:
    """What a new template must hold, read from the LAYER table here: name, line type
    (CONTINUOUS where the entry has none) and colour (its sign kept), in table order."""
    rows = []
    for entry in layer_entries(read_tags(drawing)):
        colour = readback.as_int(entry.value(62))
        rows.append((entry.value(2) or b"", entry.value(6) or b"CONTINUOUS",
                     b"%d" % colour if colour is not None else b""))
    return rows


def check_new(batch: str, drawing: str, template: str, force: List[str]) -> List[str]:
    rc, _, err = run([batch, "new"] + force + [drawing, template])
    if rc != 0:
        return ["new exited %d: %s" % (rc, err.strip())]
    want = expected_rows(open(drawing, "rb").read())[:400]
    got = readback.read_template(open(template, "rb").read())
    errors = []
    if len(got) != len(want):
        errors.append("new wrote %d rows for %d layers" % (len(got), len(want)))
    for row, (name, lt, colour) in zip(got, want):
        if (row.from_name, upper(row.from_lt), row.from_col) != (name, upper(lt), colour) or row.translates:
            errors.append("new: %s holds %r %r %r -> %r %r %r, expected %r %r %r on both sides" % (
                row, row.from_name, row.from_lt, row.from_col, row.to_name, row.to_lt, row.to_col, name, lt, colour))
    data = open(template, "rb").read()
    if data and (not data.endswith(b"\r\n") or data.count(b"\n") != data.count(b"\r\n")):
        errors.append("new: the template's lines do not all end in CR LF")
    return errors


def apply_and_check(batch: str, original: str, template: str, copy: str, expect: str,
                    force: List[str]) -> List[str]:
    shutil.copyfile(original, copy)
    report = copy + ".report"
    rc, _, err = run([batch, "apply", "--report", report] + force + [template, copy])
    before = open(original, "rb").read()
    after = open(copy, "rb").read()
    refused = readback.refusals(read_tags(before), readback.read_template(open(template, "rb").read()))
    if expect in ("refuse", "refuse-or-add") and rc != 0:
        errors = []
        if rc != 1:
            errors.append("exit %d, expected 1" % rc)
        if after != before:
            errors.append("the refused drawing was changed")
        if not err.strip():
            errors.append("no message on stderr")
        elif not any(row.to_name.decode("utf-8", "replace") in err or row.to_col.decode() in err
                     or row.to_lt.decode("utf-8", "replace") in err for row, _, _ in refused):
            errors.append("the message names neither the row nor its value: %r" % err.strip())
        print("refused as expected: %s" % err.strip())
        return errors
    if expect == "refuse":
        return ["not refused (exit %d), though %s" % (rc, "; ".join("%s: %s" % (r, why) for r, why, _ in refused))]
    if rc != 0:
        return ["apply exited %d: %s" % (rc, err.strip())]
    errors = []
    # The report says what was done: a drawing whose bytes changed was rewritten by some row.
    told = json.loads(open(report, "rb").read().split(b"\n")[0])
    if after != before and (told["outcome"] != "rewritten" or not told["rows"]):
        errors.append("the drawing changed, but the report says %s with rows %s" % (told["outcome"], told["rows"]))
    return errors + readback.check(original, template, copy)


def corpus_template(rows: List[readback.Row], external=frozenset()) -> bytes:
    """Every layer but 0, DEFPOINTS and those of external references (`external`, in capitals)
    renamed (lower case kept), the first two merged, the first one's colour changed."""
    out = []
    renamed = 0
    for row in rows:
        to_name, to_col = row.from_name, row.from_col
        if upper(row.from_name) not in (b"0", b"DEFPOINTS") and upper(row.from_name) not in external:
            renamed += 1
            to_name = b"Rb-merged-pair" if renamed <= 2 else b"Rb%d-%s" % (renamed, row.from_name)
            if renamed == 1:
                colour = readback.as_int(row.from_col) or 7
                to_col = b"%d" % (abs(colour) % 255 + 1)
        out += [row.from_name, row.from_lt, row.from_col, to_name, row.from_lt, to_col]
    return b"".join(cell + b"\r\n" for cell in out)


def random_template(rows: List[readback.Row], linetypes: List[bytes], seed: str, external=frozenset()) -> bytes:
    """A template of many changes at once, the same for a drawing each run: renames to new
    names (long ones too, up to 255 bytes), into layers that exist (in another case too) and into a few shared names; layer 0
    and DEFPOINTS sent elsewhere now and then; colours (off ones too) and defined line types.
    Layers of external references keep their names, and no layer is sent to one."""
    pick = random.Random(seed)
    names = [r.from_name for r in rows if upper(r.from_name) not in external]
    out = []
    for i, row in enumerate(rows):
        to_name, to_lt, to_col = row.from_name, row.from_lt, row.from_col
        fixed = upper(row.from_name) in (b"0", b"DEFPOINTS")
        if upper(row.from_name) not in external and pick.random() < (0.3 if fixed else 0.7):
            choice = pick.random()
            if choice < 0.1:
                to_name = (b"Long-%d-" % i + b"x" * 255)[:pick.randrange(24, 256)]
            elif choice < 0.4:
                to_name = b"Rnd-%d-%s" % (i, bytes(pick.choice(b"aBcD") for _ in range(3)))
            elif choice < 0.7:
                to_name = b"Pool-%d" % pick.randrange(3)
            else:
                other = pick.choice(names) if names else row.from_name
                to_name = other.swapcase() if pick.random() < 0.3 else other
        if pick.random() < 0.4:
            to_col = b"%d" % (pick.randrange(1, 256) * (-1 if pick.random() < 0.2 else 1))
        if linetypes and pick.random() < 0.3:
            to_lt = pick.choice(linetypes)
        out += [row.from_name, row.from_lt, row.from_col, to_name, to_lt, to_col]
    return b"".join(cell + b"\r\n" for cell in out)


def two_drawings(batch: str, work: str, original: str, template: str, other: str) -> List[str]:
    """apply over two drawings, the second refused: the first is translated all the same,
    the second left byte for byte, the failure named on stderr, and the exit status 1."""
    fixtures.make(work, [other])
    first, second = original + ".first.dxf", os.path.join(work, other + ".second.dxf")
    shutil.copyfile(original, first)
    shutil.copyfile(os.path.join(work, other + ".dxf"), second)
    rc, _, err = run([batch, "apply", "--group-codes", template, first, second])
    errors = [] if rc == 1 else ["exit %d, expected 1" % rc]
    if open(second, "rb").read() != open(os.path.join(work, other + ".dxf"), "rb").read():
        errors.append("the refused drawing was changed")
    if os.path.basename(second) not in err:
        errors.append("stderr does not name the refused drawing: %r" % err.strip())
    return errors + readback.check(original, template, first)


def fixture_case(batch: str, work: str, name: str) -> List[str]:
    cases = dict(fixtures.make(work, [name]))
    if name not in cases:
        return ["no fixture %r" % name]
    original = os.path.join(work, name + ".dxf")
    template = os.path.join(work, name + ".tmp")
    errors = check_new(batch, original, os.path.join(work, name + ".new.tmp"), ["--group-codes"])
    if cases[name].startswith("translate, then refuse "):
        return errors + two_drawings(batch, work, original, template, cases[name].split()[-1])
    forced = os.path.join(work, name + ".forced.dxf")
    errors += apply_and_check(batch, original, template, forced, cases[name], ["--group-codes"])
    if way(open(original, "rb").read()) == "groupcode":
        chosen = os.path.join(work, name + ".chosen.dxf")
        more = apply_and_check(batch, original, template, chosen, cases[name], [])
        errors += ["(way chosen by the tool) " + e for e in more]
        if not more and open(chosen, "rb").read() != open(forced, "rb").read():
            errors.append("the tool's own choice gives another output than --group-codes")
    return errors


def corpus_case(batch: str, work: str, path: str) -> Optional[List[str]]:
    if not os.path.exists(path):
        print("skipped: %s is absent" % path)
        return None
    data = open(path, "rb").read()
    taken = way(data)
    base = os.path.join(work, os.path.basename(path))
    original = base + ".in.dxf"
    shutil.copyfile(path, original)
    if taken == "binary":
        # Refused whichever way is asked for, and left as it was.
        copy = base + ".out.dxf"
        shutil.copyfile(path, copy)
        rc, _, err = run([batch, "apply", "--group-codes", os.path.join(work, "empty.tmp"), copy])
        errors = [] if rc == 1 and open(copy, "rb").read() == data else [
            "a binary drawing: exit %d, %s" % (rc, "unchanged" if open(copy, "rb").read() == data else "changed")]
        return errors
    # A drawing that would go line by line is read by group code when asked to be.
    force = [] if taken == "groupcode" else ["--group-codes"]
    if force:
        print("%s takes the %s way by itself: read by group code as asked" % (os.path.basename(path), taken))
    listed = base + ".new.tmp"
    errors = check_new(batch, original, listed, force)
    if errors:
        return errors
    template = base + ".tmp"
    external = frozenset(upper(e.value(2) or b"") for e in layer_entries(read_tags(data)) if readback.is_external(e))
    with open(template, "wb") as f:
        f.write(corpus_template(readback.read_template(open(listed, "rb").read()), external))
    errors = apply_and_check(batch, original, template, base + ".out.dxf", "translate", force)
    # Many changes at once, in three templates drawn at random (the same each run).
    drawing = read_tags(data)
    linetypes = [r.value(2) for r in drawing.records if r.table == b"LTYPE" and r.kind == b"LTYPE" and r.value(2)]
    rows = readback.read_template(open(listed, "rb").read())
    for k in range(3):
        template_k = base + ".random%d.tmp" % k
        with open(template_k, "wb") as f:
            f.write(random_template(rows, linetypes, "%s:%d" % (os.path.basename(path), k), external))
        more = apply_and_check(batch, original, template_k, base + ".random%d.dxf" % k, "translate", force)
        errors += ["(random template %d) %s" % (k, e) for e in more]
    # The tool's own choice of way must be the way the drawing's content gives.
    chosen = base + ".chosen.dxf"
    shutil.copyfile(path, chosen)
    rc, _, err = run([batch, "apply", template, chosen])
    shutil.copyfile(path, base + ".asked.dxf")
    way_option = "--group-codes" if taken == "groupcode" else "--line-by-line"
    rc2, _, err2 = run([batch, "apply", way_option, template, base + ".asked.dxf"])
    if (rc, open(chosen, "rb").read()) != (rc2, open(base + ".asked.dxf", "rb").read()):
        errors.append("left to choose, the tool does not translate as %s does (exit %d, %d: %s)" % (
            way_option, rc, rc2, (err + err2).strip()))
    return errors


def main(argv: List[str]) -> int:
    if argv[1:] == ["list"]:
        print(";".join(name for name, *_ in fixtures.CASES))
        return 0
    if len(argv) != 5 or argv[3] not in ("fixture", "corpus"):
        print(__doc__, file=sys.stderr)
        return 2
    batch, work, kind, what = argv[1:]
    if not has_group_codes(batch):
        print("skipped: %s has no --group-codes" % batch)
        return SKIP
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    open(os.path.join(work, "empty.tmp"), "wb").close()
    errors = fixture_case(batch, work, what) if kind == "fixture" else corpus_case(batch, work, what)
    if errors is None:
        return SKIP
    key = "%s:%s" % (kind, os.path.basename(what))
    for e in errors[:40]:
        print(e)
    mark, fault = KNOWN_FAULTS.get(key, (None, None))
    if errors and mark and mark in errors[0]:
        print("skipped: known fault: %s" % fault)
        return SKIP
    if not errors and mark:
        print("note: listed as a known fault (%s) but read back sound" % fault)
    print("read back sound" if not errors else "%d faults" % len(errors))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

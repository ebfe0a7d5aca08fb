#!/usr/bin/python3
"""The read-back's own test: it must pass a sound translation and catch each fault a
translator could make.

A sound output is made here for every fixture, tag by tag from the changes the read-back
expects (a translation by hand, written out by a program); ezdxf must then read it, audit it
clean and find its layers right, which the read-back's expectations alone could not make so.
Each sound output is then broken in one way at a time, and each broken output must fail.

    selftest.py WORKDIR [CORPUS]   (the real drawings of CORPUS too, where it exists)
"""

import os
import sys
from typing import Callable, List, Optional, Tuple

import fixtures
import readback
from dxftags import Drawing, Record, Tag, header_vars, read_tags, table_head, upper
from readback import DROP, MAY_DROP, Checker, Plan, as_int, hex_value


def tag_text(t: Tag, value: Optional[bytes] = None) -> bytes:
    return t.code_line + t.code_eol + (t.value if value is None else value) + t.value_eol


def colour_text(old: Optional[Tag], colour: int) -> bytes:
    width = len(old.value) if old is not None else 6
    return (b"%d" % colour).rjust(width)


def sound_output(in_data: bytes, template: bytes) -> bytes:
    """The translation the read-back expects, written out."""
    drawing = read_tags(in_data)
    plan = Plan(drawing, readback.read_template(template))
    if not plan.translates:
        return in_data
    checker = Checker(drawing, drawing, plan)
    top = max((hex_value(h) for h in readback.all_handles(drawing)), default=0)
    seed = header_vars(drawing).get(b"$HANDSEED")
    if seed:
        top = max(top, hex_value(seed[0].value) - 1)
    new_handles = {}
    for key in plan.new_entries:
        top += 1
        new_handles[key] = b"%X" % top
    out: List[bytes] = []
    for rec in drawing.records:
        if id(rec) in plan.removed or (rec.handle and rec.handle in plan.owned):
            continue
        if rec.kind == b"ENDTAB" and rec.table == b"LAYER":
            for key, (source, row, colour) in plan.new_entries.items():
                out.append(new_entry(source, row, colour, new_handles[key], table_head(drawing, b"LAYER")))
        if id(rec) in plan.changes:
            out.append(changed_entry(rec, *plan.changes[id(rec)][:3]))
            continue
        var = b""
        for e in checker.expectations(rec, rec.tags):
            t = e.tag
            if t.code == 9:
                var = upper(t.value.strip())
            if e.action in (DROP, MAY_DROP) and not (e.compare == "handle" and e.values):
                continue
            value = e.values[0] if e.values else None
            if e.compare == "int" and rec.kind == b"TABLE":
                count = (as_int(t.value) or 0) + len(plan.new_entries) - len(plan.removed)
                value = (b"%d" % count).rjust(len(t.value)) if rec.table == b"LAYER" else None
            if var == b"$HANDSEED" and t.code == 5 and new_handles:
                value = b"%X" % (top + 1)
            out.append(tag_text(t, value))
    return drawing.bom + b"".join(out) + drawing.tail


def changed_entry(rec: Record, name: bytes, colour: int, lt: bytes) -> bytes:
    old_colour = rec.first(62)
    drop_true = old_colour is None or abs(as_int(old_colour.value) or 0) != abs(colour)
    out = []
    have_lt = rec.first(6) is not None
    for t in rec.tags:
        if t.code == 2 and t is rec.first(2):
            out.append(tag_text(t, name))
        elif t.code == 62 and t is old_colour:
            out.append(tag_text(t, colour_text(t, colour)))
            if not have_lt:
                out.append(t.code_line.replace(b"62", b" 6")[-len(t.code_line):] + t.code_eol + lt + t.value_eol)
        elif t.code == 6 and t is rec.first(6):
            out.append(tag_text(t, lt))
        elif t.code in (420, 430) and drop_true and t.code < 1000:
            continue
        else:
            out.append(tag_text(t))
    return b"".join(out)


def new_entry(source: Record, row, colour: int, handle: bytes, head: Record) -> bytes:
    out, skipping = [], False
    for t in source.tags:
        if t.code == 102:
            skipping = t.value.startswith(b"{")
            continue
        if skipping or t.code == 360:
            continue
        value = {2: row.to_name, 6: row.to_lt, 5: handle}.get(t.code)
        if t.code == 62:
            value = colour_text(t, colour)
        if t.code == 330 and head is not None:
            value = head.handle
        out.append(tag_text(t, value))
    return b"".join(out)


# --- faults -------------------------------------------------------------------------------

Fault = Callable[[Drawing], Optional[bytes]]


def edit(drawing: Drawing, pick: Callable[[Record, Tag], bool], change: Callable[[Tag], bytes]) -> Optional[bytes]:
    """The drawing with the first tag `pick` chooses written as `change` gives it."""
    done = False
    out = []
    for rec in drawing.records:
        for t in rec.tags:
            if not done and pick(rec, t):
                out.append(change(t))
                done = True
            else:
                out.append(tag_text(t))
    return b"".join(out) + drawing.tail if done else None


def entity(rec: Record) -> bool:
    return rec.section in (b"ENTITIES", b"BLOCKS") and rec.kind not in (b"SECTION", b"BLOCK", b"ENDBLK")


def faults(plan: Plan) -> List[Tuple[str, Fault]]:
    """Ways to break a sound output of this plan, each a function of the sound output."""
    def on_translated(rec: Record, t: Tag) -> bool:
        return entity(rec) and t.code == 8 and t is rec.first(8) and any(
            upper(t.value) == upper(r.to_name) and r.translates for r in plan.rows) and t.value not in (b"0",)

    def layer_entry_name(rec: Record, t: Tag) -> bool:
        return rec.kind == b"LAYER" and t.code == 2 and any(upper(t.value) == upper(r.to_name) and r.to_name != r.from_name for r in plan.rows)

    found = [
        ("an entity left on its old layer",
         lambda d: edit(d, on_translated, lambda t: tag_text(t, old_name(plan, t.value)))),
        ("a LAYER entry not renamed",
         lambda d: edit(d, layer_entry_name, lambda t: tag_text(t, old_name(plan, t.value)))),
        ("an entity keeps its own colour",
         lambda d: edit(d, on_translated, lambda t: tag_text(t) + t.code_line.replace(b"8", b"62") + t.code_eol + b"1" + t.value_eol)),
        ("an entity gets a line type",
         lambda d: edit(d, on_translated, lambda t: tag_text(t) + t.code_line.replace(b"8", b"6") + t.code_eol + b"BYLAYER" + t.value_eol)),
        ("a text put in capitals",
         lambda d: edit(d, lambda r, t: t.code in (1, 3) and t.value != t.value.upper(), lambda t: tag_text(t, t.value.upper()))),
        ("a group code written otherwise",
         lambda d: edit(d, lambda r, t: t.code == 10, lambda t: tag_text(t).replace(t.code_line, b"10" if t.code_line != b"10" else b" 10", 1))),
        ("a line end changed",
         lambda d: edit(d, lambda r, t: t.code == 20, lambda t: t.code_line + (b"\n" if t.code_eol == b"\r\n" else b"\r\n") + t.value + t.value_eol)),
        ("a value changed",
         lambda d: edit(d, lambda r, t: t.code == 40, lambda t: tag_text(t, t.value + b"1"))),
        ("a layer's colour lost its off sign",
         lambda d: edit(d, lambda r, t: r.kind == b"LAYER" and t.code == 62 and (as_int(t.value) or 0) < 0 and t is r.first(62),
                        lambda t: tag_text(t, t.value.replace(b"-", b" ")))),
        ("$CLAYER not renamed",
         lambda d: edit(d, lambda r, t: r.section == b"HEADER" and t.code == 8, lambda t: tag_text(t, old_name(plan, t.value)))),
        ("a record dropped",
         lambda d: drop_record(d, lambda r: r.kind in (b"SEQEND", b"ATTRIB", b"CIRCLE"))),
        ("a merged entry left in the table",
         lambda d: keep_removed(d, plan)),
        ("a frozen layer's handle points nowhere",
         lambda d: edit(d, lambda r, t: t.code == 331 and plan.kept_for, lambda t: tag_text(t, b"FFFF"))),
        ("the layer table's count left as it was",
         lambda d: count_left(d, plan)),
        ("a frozen layer's handle left on the entry that went",
         lambda d: pointer_left(d, plan)),
        ("the layer table's count not following",
         lambda d: edit(d, lambda r, t: r.kind == b"TABLE" and r.table == b"LAYER" and t.code == 70 and (plan.removed or plan.new_entries),
                        lambda t: tag_text(t, b"%d" % ((as_int(t.value) or 0) + 7)))),
        ("a layer given a line type the drawing does not define",
         lambda d: edit(d, lambda r, t: r.kind == b"LAYER" and t.code == 6 and table_head(d, b"LTYPE") is not None,
                        lambda t: tag_text(t, b"UNDEFINED-PATTERN"))),
        ("an entity on 0 in a block moved",
         lambda d: edit(d, lambda r, t: entity(r) and r.block is not None and not readback.is_layout_block(r.block)
                        and t.code == 8 and t.value == b"0" and plan.row_of(b"0"), lambda t: tag_text(t, plan.row_of(b"0").to_name))),
    ]
    return found


# Faults the reading through ezdxf must see on its own, besides the tag-by-tag comparison.
SEEN_BY_EZDXF = {"an entity left on its old layer", "a LAYER entry not renamed", "an entity keeps its own colour",
                 "a layer's colour lost its off sign", "$CLAYER not renamed", "an entity on 0 in a block moved"}


def count_left(drawing: Drawing, plan: Plan) -> Optional[bytes]:
    """The LAYER table's count as the input had it, where entries went or came."""
    head = table_head(plan.drawing, b"LAYER")
    if head is None or not (plan.removed or plan.new_entries) or head.first(70) is None:
        return None
    before = head.first(70).value
    return edit(drawing, lambda r, t: r.kind == b"TABLE" and r.table == b"LAYER" and t.code == 70,
                lambda t: tag_text(t, before))


def pointer_left(drawing: Drawing, plan: Plan) -> Optional[bytes]:
    """A reference by handle to a merged entry left as it was (the entry is gone)."""
    back = {kept: gone for gone, kept in plan.kept_for.items()}
    return edit(drawing, lambda r, t: t.code == 331 and readback.handle_of(t.value) in back,
                lambda t: tag_text(t, back[readback.handle_of(t.value)]))


def old_name(plan: Plan, name: bytes) -> bytes:
    for r in plan.rows:
        if r.translates and upper(r.to_name) == upper(name) and r.to_name != r.from_name:
            return r.from_name
    return name + b"-X"


def drop_record(drawing: Drawing, pick: Callable[[Record], bool]) -> Optional[bytes]:
    recs = drawing.records
    for i, rec in enumerate(recs):
        if pick(rec):
            return b"".join(tag_text(t) for r in recs[:i] + recs[i + 1:] for t in r.tags) + drawing.tail
    return None


def keep_removed(drawing: Drawing, plan: Plan) -> Optional[bytes]:
    """Undo one merge: put the entry that went back, under its TO name."""
    removed = [e for e in plan.entries if id(e) in plan.removed]
    if not removed:
        return None
    entry = removed[0]
    row = plan.row_of(entry.value(2) or b"")
    text = b"".join(tag_text(t, row.to_name if t is entry.first(2) else None) for t in entry.tags)
    out = []
    for rec in drawing.records:
        if rec.kind == b"ENDTAB" and rec.table == b"LAYER":
            out.append(text)
        out.extend(tag_text(t) for t in rec.tags)
    return b"".join(out) + drawing.tail


def corpus_template(drawing: bytes) -> Optional[bytes]:
    import run_engine
    rows = [readback.Row(i, n, l, c, n, l, c) for i, (n, l, c) in enumerate(run_engine.expected_rows(drawing))]
    template = run_engine.corpus_template(rows)
    return template if Plan(read_tags(drawing), readback.read_template(template)).translates else None


def corpus_random_template(drawing: bytes, name: str) -> Optional[bytes]:
    import run_engine
    rows = [readback.Row(i, n, l, c, n, l, c) for i, (n, l, c) in enumerate(run_engine.expected_rows(drawing))]
    parsed = read_tags(drawing)
    linetypes = [r.value(2) for r in parsed.records if r.table == b"LTYPE" and r.kind == b"LTYPE" and r.value(2)]
    template = run_engine.random_template(rows, linetypes, name + ":0")
    return template if Plan(parsed, readback.read_template(template)).translates else None


def main(argv: List[str]) -> int:
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    work = argv[1]
    cases = []
    for name, expect in fixtures.make(os.path.join(work, "fixtures")):
        if expect == "translate":
            base = os.path.join(work, "fixtures", name)
            cases.append((name, base + ".dxf", open(base + ".tmp", "rb").read()))
    corpus = argv[2] if len(argv) == 3 else ""
    if corpus and os.path.isdir(corpus):
        for file in sorted(os.listdir(corpus)):
            path = os.path.join(corpus, file)
            data = open(path, "rb").read()
            if file.endswith(".dxf") and readback.way(data) != "binary" and read_tags(data) is not None:
                template = corpus_template(data)
                if template is not None:
                    cases.append((file, path, template))
                random_template = corpus_random_template(data, file)
                if random_template is not None:
                    cases.append((file + "-random", path, random_template))
    elif corpus:
        print("note: %s is absent; the corpus drawings are left out" % corpus)
    failures = 0
    caught = 0
    for name, drawing, template_text in cases:
        template = os.path.join(work, name + ".tmp")
        with open(template, "wb") as f:
            f.write(template_text)
        in_data = open(drawing, "rb").read()
        sound = sound_output(in_data, template_text)
        sound_path = os.path.join(work, name + ".sound.dxf")
        with open(sound_path, "wb") as f:
            f.write(sound)
        errors = readback.check(drawing, template, sound_path)
        if errors:
            failures += 1
            print("FAIL %s: the sound output does not pass:\n  %s" % (name, "\n  ".join(errors[:10])))
            continue
        print("ok   %s: the sound output passes" % name)
        if sound == in_data or name.endswith("-random"):
            continue  # the random templates prove the sound side only
        plan = Plan(read_tags(in_data), readback.read_template(template_text))
        for what, fault in faults(plan):
            broken = fault(read_tags(sound))
            if broken is None or broken == sound:
                continue
            path = os.path.join(work, "%s.broken.dxf" % name)
            with open(path, "wb") as f:
                f.write(broken)
            errors = readback.check_raw(in_data, template_text, broken) or readback.check(drawing, template, path)
            if not errors:
                failures += 1
                print("FAIL %s: not caught: %s" % (name, what))
                continue
            caught += 1
            print("ok   %s: caught %s: %s" % (name, what, errors[0][:150]))
            if what in SEEN_BY_EZDXF:
                errors = readback.check_ezdxf(drawing, template_text, path)
                if not errors:
                    failures += 1
                    print("FAIL %s: ezdxf's reading did not see: %s" % (name, what))
                else:
                    print("ok   %s: ezdxf's reading sees it too: %s" % (name, errors[0][:150]))
    print("%d faults caught, %d failures" % (caught, failures))
    return 1 if failures or caught == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

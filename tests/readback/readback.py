#!/usr/bin/python3
"""Read-back of a drawing translated by group code.

Given the drawing that went in, the template, and what the translator wrote, this works out on
its own what the translation must have changed, and finds every difference that goes beyond it:

- tag by tag over the raw text (dxftags), so nothing may change that the rules do not change,
  down to the writing of a group code and each line end;
- through ezdxf, an independent reader: the output loads, its audit finds nothing the input's
  did not, its layers and the layer of every entity are what the template says.

    readback.py check DRAWING TEMPLATE OUTPUT   exit 0 when the output is sound, 1 otherwise
    readback.py refusal DRAWING TEMPLATE        the rows the translator must refuse, if any
    readback.py way DRAWING                     binary, lines or groupcode
"""

import sys
from collections import Counter
from dataclasses import dataclass
from typing import Dict, List, Optional, Set, Tuple

from dxftags import (BOM, Drawing, Record, Tag, header_vars, layer_entries, read_tags, split_lines,
                     table_head, upper, way)

FORBIDDEN_IN_NAMES = set(b'<>/\\":;?*|=,`')
ALWAYS_LINETYPES = {b"CONTINUOUS", b"BYLAYER", b"BYBLOCK"}
# The usual patterns of the standard line type files: a translator may add their definitions.
STANDARD_LINETYPES = {
    upper(n + s).encode()
    for n in ("BORDER", "CENTER", "DASHDOT", "DASHED", "DIVIDE", "DOT", "HIDDEN", "PHANTOM")
    for s in ("", "2", "X2")
}
OVERRIDE_CODES = (6, 62, 420, 430)
LAYER_ENTRY_CODES = (2, 6, 62, 420, 430)
KEPT_LAYERS = (b"0", b"DEFPOINTS")
# Drawing-saved variables of the variable dictionary whose value names a layer.
INVALID_LAYER_NAME = 203  # ezdxf's audit code for an entity on a layer named with a forbidden character
LAYER_VARIABLES = (b"HPLAYER", b"DIMLAYER", b"CENTERLAYER", b"XREFLAYER", b"TEXTLAYER", b"MLEADERLAYER",
                   b"TABLELAYER", b"REVCLOUDLAYER", b"VIEWPORTLAYER")


def is_pointer(code: int) -> bool:
    return 330 <= code <= 369 or 390 <= code <= 399 or code in (480, 481, 1005)


def handle_of(value: bytes) -> bytes:
    return upper(value.strip())


def as_int(value: Optional[bytes]) -> Optional[int]:
    if value is None:
        return None
    try:
        return int(value.strip())
    except ValueError:
        return None


def hex_value(value: bytes) -> int:
    try:
        return int(value.strip(), 16)
    except ValueError:
        return -1


@dataclass
class Row:
    index: int
    from_name: bytes
    from_lt: bytes
    from_col: bytes
    to_name: bytes
    to_lt: bytes
    to_col: bytes
    keeps_name: bool = False  # layer 0, DEFPOINTS or an external-reference layer: a case-only TO name changes nothing

    @property
    def translates(self) -> bool:
        name = upper(self.to_name) != upper(self.from_name) if self.keeps_name else self.to_name != self.from_name
        return name or (self.to_lt, self.to_col) != (self.from_lt, self.from_col)

    def __str__(self) -> str:
        return "row %d (%r -> %r)" % (self.index + 1, self.from_name, self.to_name)


def read_template(data: bytes) -> List[Row]:
    lines, _ = split_lines(data)
    cells = [text for text, _ in lines]
    return [Row(i // 6, *cells[i:i + 6]) for i in range(0, len(cells) - 5, 6)]


def is_external(entry: Record) -> bool:
    return ((as_int(entry.value(70)) or 0) & 16) != 0


def mark_kept(drawing: Drawing, rows: List[Row]) -> None:
    """Rows of layers that keep their names: 0, DEFPOINTS and the external-reference layers."""
    external = {upper(e.value(2) or b"") for e in layer_entries(drawing) if is_external(e)}
    for row in rows:
        row.keeps_name = upper(row.from_name) in KEPT_LAYERS or upper(row.from_name) in external


def refusals(drawing: Drawing, rows: List[Row]) -> List[Tuple[Row, str, bool]]:
    """Rows that would make an invalid drawing: (row, reason, whether the translator may
    instead add a standard line type's definition). A line type is wanted only of a row that
    names a layer of the drawing. Only the first row of a FROM name is used, and a row is
    refused for a character only where it brings it in: its FROM name lacks it and its TO name
    is no layer of the drawing."""
    head = table_head(drawing, b"LTYPE")
    linetypes = {upper(r.value(2) or b"") for r in drawing.records if r.table == b"LTYPE" and r.kind == b"LTYPE"}
    entries = {upper(e.value(2) or b""): e for e in reversed(layer_entries(drawing))}
    mark_kept(drawing, rows)
    found = []
    seen = set()
    for row in rows:
        first = upper(row.from_name) not in seen
        seen.add(upper(row.from_name))
        if not first or not row.translates:
            continue
        bad = [] if upper(row.to_name) in entries else sorted(
            {chr(c) for c in row.to_name if c in FORBIDDEN_IN_NAMES and c not in row.from_name})
        if bad or (not row.to_name and row.from_name):
            found.append((row, "TO name holds %s" % "".join(bad) if bad else "TO name empty", False))
        source, target = entries.get(upper(row.from_name)), entries.get(upper(row.to_name))
        if source is not None and is_external(source) and upper(row.to_name) != upper(row.from_name):
            found.append((row, "renames the external-reference layer %r" % source.value(2), False))
        if target is not None and is_external(target) and upper(row.to_name) != upper(row.from_name):
            found.append((row, "sends a layer to the external-reference layer %r" % target.value(2), False))
        colour = as_int(row.to_col) if row.to_col.strip(b" ").lstrip(b"-").isdigit() else None
        if colour is None or not 1 <= abs(colour) <= 255:
            found.append((row, "TO colour %r" % row.to_col, False))
        lt = upper(row.to_lt)
        applies = upper(row.from_name) in {upper(e.value(2) or b"") for e in layer_entries(drawing)}
        if head is not None and applies and lt not in linetypes and lt not in ALWAYS_LINETYPES:
            found.append((row, "TO line type %r undefined" % row.to_lt, lt in STANDARD_LINETYPES))
    return found


class Plan:
    """What a translation by group code of this drawing with these rows must do."""

    def __init__(self, drawing: Drawing, rows: List[Row]):
        self.drawing = drawing
        self.rows = rows
        mark_kept(drawing, rows)
        self.first_row: Dict[bytes, Row] = {}
        for row in rows:
            self.first_row.setdefault(upper(row.from_name), row)
        self.entries = layer_entries(drawing)
        self.removed: Set[int] = set()  # ids of entry records that go
        self.kept_for: Dict[bytes, bytes] = {}  # removed entry handle -> kept entry handle
        self.changes: Dict[int, Tuple[bytes, int, bytes, Row]] = {}  # id -> name, colour, lt
        self.new_entries: Dict[bytes, Tuple[Record, Row, int]] = {}  # upper name -> source
        self.final_names: List[bytes] = []
        self.group_name: Dict[bytes, bytes] = {}  # upper name -> the name its entry ends with
        self._plan_table()
        self.owned = self._owned_by_removed()
        self.layer_variables = self._layer_variables()
        self.new_linetypes = {upper(r.to_lt) for r, _, may_add in refusals(drawing, rows) if may_add}

    def row_of(self, name: bytes) -> Optional[Row]:
        row = self.first_row.get(upper(name))
        return row if row is not None and row.translates else None

    def map_name(self, name: bytes) -> bytes:
        row = self.row_of(name)
        return row.to_name if row else name

    def map_names(self, name: bytes) -> Tuple[bytes, ...]:
        """The names a reference to this layer may hold after: the row's TO as the template
        writes it, or the name of the entry it ends on (the same but for case, in a merge)."""
        row = self.row_of(name)
        if row is None:
            return (name,)
        written = self.group_name.get(upper(row.to_name), row.to_name)
        return (row.to_name,) if written == row.to_name else (row.to_name, written)

    @property
    def translates(self) -> bool:
        return any(row.translates for row in self.rows)

    @staticmethod
    def colour_after(old: Optional[int], row: Row) -> int:
        to = int(row.to_col)
        if to < 0:
            return to
        return -to if old is not None and old < 0 else to

    def _plan_table(self) -> None:
        groups: Dict[bytes, List[Record]] = {}
        senders: Dict[bytes, List[Tuple[Row, Record]]] = {}
        for entry in self.entries:
            name = entry.value(2) or b""
            row = self.row_of(name)
            final = name
            if row is not None:
                senders.setdefault(upper(row.to_name), []).append((row, entry))
                # Layer 0, DEFPOINTS and external-reference layers stay under their names,
                # even where a row changes only their case.
                if not row.keeps_name:
                    final = row.to_name
            groups.setdefault(upper(final), []).append(entry)
        for key, members in groups.items():
            own = [m for m in members if upper(m.value(2) or b"") == key]
            kept = own[0] if own else members[0]
            for m in members:
                if m is not kept:
                    self.removed.add(id(m))
                    if m.handle and kept.handle:
                        self.kept_for[m.handle] = kept.handle
            self.final_names.append(key)
            self.group_name[key] = kept.value(2) or b""
            sent = sorted(senders.get(key, []), key=lambda s: s[0].index)
            if sent:
                row = sent[0][0]
                own_row = self.row_of(kept.value(2) or b"")
                name = kept.value(2) or b""
                if own_row and upper(own_row.to_name) == key and not own_row.keeps_name:
                    name = own_row.to_name
                colour = self.colour_after(as_int(kept.value(62)), row)
                self.changes[id(kept)] = (name, colour, row.to_lt, row)
                self.group_name[key] = name
        for key, sent in senders.items():
            if key not in groups:
                row, source = min(sent, key=lambda s: s[0].index)
                self.new_entries[key] = (source, row, self.colour_after(as_int(source.value(62)), row))
                self.group_name[key] = row.to_name
                self.final_names.append(key)

    def _layer_variables(self) -> Set[bytes]:
        """Handles of the DICTIONARYVAR objects of the variable dictionary that name a layer."""
        objects = [r for r in self.drawing.records if r.section == b"OBJECTS" and r.kind not in (b"SECTION", b"ENDSEC")]
        if not objects or objects[0].kind != b"DICTIONARY":
            return set()

        def entries(record: Record) -> Dict[bytes, bytes]:
            found, key = {}, None
            for t in record.tags:
                if t.code == 3:
                    key = upper(t.value)
                elif t.code in (350, 360) and key is not None:
                    found[key] = handle_of(t.value)
                    key = None
            return found

        variables = entries(objects[0]).get(b"ACDBVARIABLEDICTIONARY")
        for record in objects:
            if record.kind == b"DICTIONARY" and variables is not None and record.handle == variables:
                return {h for k, h in entries(record).items() if k in LAYER_VARIABLES}
        return set()

    def _owned_by_removed(self) -> Set[bytes]:
        gone = {r.handle for r in self.entries if id(r) in self.removed and r.handle}
        by_handle = {r.handle: r for r in self.drawing.records if r.handle}
        owned: Set[bytes] = set()
        frontier = set(gone)
        while frontier:
            found = set()
            for h in frontier:
                rec = by_handle.get(h)
                if rec is not None:
                    found |= {handle_of(t.value) for t in rec.tags if t.code == 360}
            for r in self.drawing.records:
                if r.handle and r.owner() in frontier:
                    found.add(r.handle)
            frontier = found - owned - gone
            owned |= frontier
        return owned

    def entity_row(self, record: Record) -> Optional[Row]:
        if record.section not in (b"ENTITIES", b"BLOCKS") or record.kind in (b"SECTION", b"ENDSEC"):
            return None
        layer = record.value(8)
        if layer is None:
            return None
        if upper(layer) == b"0" and record.block is not None and not is_layout_block(record.block):
            return None
        return self.row_of(layer)


LAYOUT_BLOCKS = (b"*MODEL_SPACE", b"*PAPER_SPACE", b"$MODEL_SPACE", b"$PAPER_SPACE")  # R12 writers: $


def is_layout_block(name: bytes) -> bool:
    return upper(name).startswith(LAYOUT_BLOCKS)


# What may become of one input tag.
KEEP, DROP, MAY_DROP = "keep", "drop", "may drop"


@dataclass
class Expect:
    tag: Tag
    action: str = KEEP
    values: Tuple[bytes, ...] = ()  # values accepted in place of the input's (besides none)
    compare: str = "exact"  # or "handle", "int", "hex-not-lower"


class Checker:
    def __init__(self, drawing: Drawing, output: Drawing, plan: Plan):
        self.inp, self.out, self.plan = drawing, output, plan
        self.errors: List[str] = []

    def fail(self, where: str, text: str) -> None:
        if len(self.errors) < 40:
            self.errors.append("%s: %s" % (where, text))

    # --- one record ---------------------------------------------------------------------

    def expectations(self, record: Record, tags: List[Tag]) -> List[Expect]:
        plan = self.plan
        row = plan.entity_row(record)
        first8 = record.first(8)
        in_header = record.kind == b"SECTION" and record.section == b"HEADER"
        var = b""
        xdata = False
        pending_key: Optional[Expect] = None
        found: List[Expect] = []
        for tag in tags:
            e = Expect(tag)
            found.append(e)
            if tag.code >= 1000:
                xdata = True
            if tag.code == 9 and in_header:
                var = upper(tag.value.strip())
            if tag is tags[0]:
                continue
            if row is not None and not xdata:
                if tag is first8:
                    e.values = plan.map_names(tag.value)
                elif tag.code in OVERRIDE_CODES:
                    e.action = DROP
            if in_header and var == b"$CLAYER" and tag.code == 8:
                e.values = plan.map_names(tag.value)
            if in_header and var == b"$HANDSEED" and tag.code == 5:
                e.compare = "hex-not-lower"
            if tag.code == 1003:
                e.values = plan.map_names(tag.value)
            if record.kind == b"LAYER_INDEX" and tag.code == 8 and not xdata:
                e.values = plan.map_names(tag.value)
            if record.kind == b"DICTIONARYVAR" and tag.code == 1 and record.handle in plan.layer_variables:
                e.values = plan.map_names(tag.value)
            if record.kind == b"XRECORD" and tag.code == 302:
                e.values = plan.map_names(tag.value) + (tag.value,)
            if record.kind == b"TABLE" and tag.code == 70 and record.table in (b"LAYER", b"LTYPE"):
                e.compare = "int"
                count = as_int(tag.value) or 0
                if record.table == b"LAYER":
                    count += len(plan.new_entries) - len(plan.removed)
                e.values = tuple(b"%d" % n for n in {count, len(self.out_entries(record.table))})
                if record.table == b"LTYPE":
                    e.values += tuple(b"%d" % (count + n) for n in range(1, len(plan.new_linetypes) + 1))
            if record.kind == b"DICTIONARY" and tag.code == 3:
                pending_key = e
            if is_pointer(tag.code):
                h = handle_of(tag.value)
                if h in plan.kept_for:
                    e.compare, e.values, e.action = "handle", (plan.kept_for[h],), MAY_DROP
                elif h in plan.owned:
                    if record.kind == b"DICTIONARY" and pending_key is not None:
                        pending_key.action = MAY_DROP
                        e.action = MAY_DROP
                    elif record.handle in plan.owned:
                        e.action = MAY_DROP
                    e.compare = "handle"
            if tag.code != 3:
                pending_key = None if tag.code not in (350, 360) else pending_key
        return found

    @staticmethod
    def matches(e: Expect, tag: Tag) -> bool:
        if (tag.code, tag.code_line, tag.code_eol, tag.value_eol) != (
                e.tag.code, e.tag.code_line, e.tag.code_eol, e.tag.value_eol):
            return False
        if e.compare == "handle":
            return handle_of(tag.value) in {handle_of(v) for v in e.values or (e.tag.value,)}
        if e.compare == "int":
            return as_int(tag.value) in {as_int(v) for v in e.values or (e.tag.value,)}
        if e.compare == "hex-not-lower":
            return hex_value(tag.value) >= hex_value(e.tag.value)
        if e.values:
            return tag.value in e.values
        return tag.value == e.tag.value

    def compare_tags(self, where: str, record: Record, in_tags: List[Tag], out_tags: List[Tag]) -> None:
        j = 0
        for e in self.expectations(record, in_tags):
            here = j < len(out_tags) and self.matches(e, out_tags[j])
            if e.action == DROP:
                if here and e.tag.code == out_tags[j].code:
                    self.fail(where, "line %d: group %d %r should be gone" % (out_tags[j].line, e.tag.code, out_tags[j].value))
                    j += 1
                continue
            if here:
                j += 1
                continue
            if e.action == MAY_DROP:
                continue
            got = out_tags[j] if j < len(out_tags) else None
            want = e.values[0] if e.values else e.tag.value
            self.fail(where, "input line %d group %d %r: expected %r, found %s" % (
                e.tag.line, e.tag.code, e.tag.value, want,
                "nothing" if got is None else "line %d group %r %r%s" % (
                    got.line, got.code_line, got.value,
                    "" if (got.code_eol, got.value_eol) == (e.tag.code_eol, e.tag.value_eol) else " (line end changed)")))
            return
        for extra in out_tags[j:]:
            self.fail(where, "line %d: group %d %r was not in the input" % (extra.line, extra.code, extra.value))

    def compare_layer_entry(self, where: str, entry: Record, out: Record) -> None:
        name, colour, lt, row = self.plan.changes[id(entry)]

        def split(rec: Record):
            main, special, xdata = [], {}, False
            for t in rec.tags:
                xdata = xdata or t.code >= 1000
                if t.code in LAYER_ENTRY_CODES and not xdata:
                    special.setdefault(t.code, []).append(t)
                else:
                    main.append(t)
            return main, special

        in_main, in_special = split(entry)
        out_main, out_special = split(out)
        self.compare_tags(where, entry, in_main, out_main)
        for code in LAYER_ENTRY_CODES:
            if len(out_special.get(code, [])) > 1:
                self.fail(where, "group %d written %d times" % (code, len(out_special[code])))
        got_name = out_special.get(2, [None])[0]
        if got_name is None or got_name.value != name:
            self.fail(where, "layer name %r, expected %r" % (got_name and got_name.value, name))
        got_colour = out_special.get(62, [None])[0]
        if got_colour is None or as_int(got_colour.value) != colour:
            self.fail(where, "colour %r, expected %d (%s)" % (got_colour and got_colour.value, colour, row))
        got_lt = out_special.get(6, [None])[0]
        if got_lt is None:
            if 6 in in_special or upper(lt) != b"CONTINUOUS":
                self.fail(where, "no line type, expected %r" % lt)
        elif upper(got_lt.value) != upper(lt) or got_lt.value not in (lt, entry.value(6)):
            # A line type the same but for case may stay as the drawing writes it.
            self.fail(where, "line type %r, expected %r" % (got_lt.value, lt))
        for code in (2, 62, 6):
            if code in in_special and code in out_special:
                a, b = in_special[code][0], out_special[code][0]
                if (a.code_line, a.code_eol, a.value_eol) != (b.code_line, b.code_eol, b.value_eol):
                    self.fail(where, "group %d written %r, was %r (or its line ends changed)" % (code, b.code_line, a.code_line))
        old_colour = as_int(entry.value(62))
        colour_changed = old_colour is None or abs(old_colour) != abs(colour)
        for code in (420, 430):
            had, has = in_special.get(code, []), out_special.get(code, [])
            if has and colour_changed:
                self.fail(where, "group %d kept though the colour changed" % code)
            if not colour_changed and [t.value for t in had] != [t.value for t in has] and not (
                    old_colour != colour and not has):
                self.fail(where, "group %d changed though the colour did not" % code)

    def check_new_entry(self, out: Record) -> None:
        key = upper(out.value(2) or b"")
        source, row, colour = self.plan.new_entries[key]
        where = "new layer %r" % out.value(2)
        if out.value(2) != row.to_name:
            self.fail(where, "name %r, expected %r" % (out.value(2), row.to_name))
        if as_int(out.value(62)) not in new_entry_colours(colour, row):
            self.fail(where, "colour %r, expected %d" % (out.value(62), colour))
        if out.value(6) is None or upper(out.value(6) or b"") != upper(row.to_lt):
            self.fail(where, "line type %r, expected %r" % (out.value(6), row.to_lt))
        if any(t.code in (102, 360) for t in out.tags):
            self.fail(where, "carries an extension dictionary or reactors")
        allowed = {t.code for t in source.tags} | {0, 2, 5, 6, 62, 330}
        extra = {t.code for t in out.tags} - allowed
        if extra:
            self.fail(where, "groups %s not in the entry it was made from" % sorted(extra))
        if source.handle:
            new = out.handle
            top = max((hex_value(h) for h in all_handles(self.inp)), default=0)
            seed = header_vars(self.inp).get(b"$HANDSEED")
            if seed:
                top = max(top, hex_value(seed[0].value) - 1)
            if new is None or hex_value(new) <= top:
                self.fail(where, "handle %r is not fresh (highest in use %X)" % (new, top))
            out_seed = header_vars(self.out).get(b"$HANDSEED")
            if new and (not out_seed or hex_value(out_seed[0].value) <= hex_value(new)):
                self.fail(where, "$HANDSEED %r not raised past the new handle %r" % (
                    out_seed and out_seed[0].value, new))
            if source.owner() is not None:
                head = table_head(self.out, b"LAYER")
                if head is None or out.owner() != head.handle:
                    self.fail(where, "owner %r is not the table %r" % (out.owner(), head and head.handle))

    def check_new_linetype(self, out: Record) -> None:
        if not any(t.code == 49 for t in out.tags) and upper(out.value(2) or b"") not in ALWAYS_LINETYPES:
            self.fail("new line type %r" % out.value(2), "has no pattern (group 49)")

    def out_entries(self, table: bytes) -> List[Record]:
        return [r for r in self.out.records if r.table == table and r.kind == table]

    # --- the whole drawing --------------------------------------------------------------

    def addition(self, record: Record, seen: Set[bytes]) -> Optional[str]:
        key = upper(record.value(2) or b"")
        if record.table == b"LAYER" and record.kind == b"LAYER" and key in self.plan.new_entries and key not in seen:
            return "layer"
        if record.table == b"LTYPE" and record.kind == b"LTYPE" and key in self.plan.new_linetypes and key not in seen:
            return "ltype"
        return None

    def identity(self, record: Record, expected_name: Optional[bytes] = None):
        if record.handle:
            return (record.kind, record.handle)
        if expected_name is not None:
            return (record.kind, upper(expected_name))
        return (record.kind,)

    def run(self) -> List[str]:
        plan = self.plan
        ins, outs = self.inp.records, self.out.records
        j = 0
        seen: Set[bytes] = set()
        for i, rec in enumerate(ins):
            if id(rec) in plan.removed:
                continue
            expected_name = None
            if rec.kind == b"LAYER" and rec.table == b"LAYER":
                expected_name = plan.changes[id(rec)][0] if id(rec) in plan.changes else rec.value(2)
            while j < len(outs) and outs[j].table == rec.table and rec.table and self.addition(outs[j], seen) \
                    and self.identity(outs[j], outs[j].value(2) if expected_name is not None else None) != self.identity(rec, expected_name):
                kind = self.addition(outs[j], seen)
                seen.add(upper(outs[j].value(2) or b""))
                if kind == "layer":
                    self.check_new_entry(outs[j])
                else:
                    self.check_new_linetype(outs[j])
                j += 1
            where = "input line %d (%s)" % (rec.tags[0].line, rec.kind.decode("latin-1"))
            if j >= len(outs):
                self.fail(where, "missing from the output")
                return self.errors
            out = outs[j]
            if rec.handle and rec.handle in plan.owned and self.identity(out) != self.identity(rec):
                continue  # removed with the entry that owned it
            if self.identity(out, out.value(2) if expected_name is not None else None) != self.identity(rec, expected_name):
                self.fail(where, "output line %d holds %s %r instead" % (out.tags[0].line, out.kind, out.handle or out.value(2)))
                return self.errors
            j += 1
            if id(rec) in plan.changes:
                self.compare_layer_entry(where, rec, out)
            elif rec.kind == b"SECTION" and rec.section == b"HEADER" and b"$HANDSEED" not in header_vars(self.inp):
                self.compare_tags(where, rec, rec.tags, without_var(out.tags, b"$HANDSEED"))
            else:
                self.compare_tags(where, rec, rec.tags, out.tags)
        for extra in outs[j:]:
            self.fail("output line %d" % extra.tags[0].line, "record %r not in the input" % extra.kind)
        missing = set(plan.new_entries) - seen
        if missing:
            self.fail("LAYER table", "no entry made for %s" % sorted(missing))
        if self.out.tail != self.inp.tail:
            self.fail("end of file", "what follows the last pair changed")
        self.check_layer_table()
        self.check_handles()
        return self.errors

    def check_layer_table(self) -> None:
        names = [upper(r.value(2) or b"") for r in self.out_entries(b"LAYER")]
        dupes = sorted(n for n, k in Counter(names).items() if k > 1)
        if dupes:
            self.fail("LAYER table", "names twice: %s" % dupes)
        if set(names) != set(self.plan.final_names):
            self.fail("LAYER table", "holds %s, expected %s" % (sorted(set(names)), sorted(set(self.plan.final_names))))
        if self.inp.records and layer_entries(self.inp) and not {b"0"} <= set(names):
            self.fail("LAYER table", "layer 0 is gone")
        if table_head(self.out, b"LTYPE") is None:
            return
        defined = {upper(r.value(2) or b"") for r in self.out_entries(b"LTYPE")} | ALWAYS_LINETYPES
        undefined_before = {upper(r.value(6) or b"") for r in layer_entries(self.inp)} - {
            upper(r.value(2) or b"") for r in self.inp.records if r.table == b"LTYPE" and r.kind == b"LTYPE"}
        for entry in self.out_entries(b"LAYER"):
            lt = upper(entry.value(6) or b"CONTINUOUS")
            if lt not in defined and lt not in undefined_before:
                self.fail("LAYER %r" % entry.value(2), "line type %r is not in the LTYPE table" % entry.value(6))

    def check_handles(self) -> None:
        def dangling(drawing: Drawing) -> Set[bytes]:
            defined = all_handles(drawing)
            return {handle_of(t.value) for t in drawing.tags if is_pointer(t.code)
                    and handle_of(t.value) not in (b"0", b"") and handle_of(t.value) not in defined}
        new = dangling(self.out) - dangling(self.inp)
        if new:
            self.fail("handles", "pointing nowhere: %s" % sorted(new)[:10])


def new_entry_colours(colour: int, row: Row) -> Tuple[int, ...]:
    """A layer made from an entry that is off (DEFPOINTS often is) may be made on or off where
    the row's TO colour is positive: which one is not laid down."""
    return (colour, -colour) if colour < 0 and int(row.to_col) > 0 else (colour,)


def without_var(tags: List[Tag], name: bytes) -> List[Tag]:
    out, skipping = [], False
    for t in tags:
        if t.code == 9:
            skipping = upper(t.value.strip()) == name
        if not skipping:
            out.append(t)
    return out


def all_handles(drawing: Drawing) -> Set[bytes]:
    return {r.handle for r in drawing.records if r.handle}


def check_raw(in_data: bytes, template: bytes, out_data: bytes) -> List[str]:
    drawing = read_tags(in_data)
    if drawing is None:
        return ["the input does not read as group-code/value pairs"]
    rows = read_template(template)
    plan = Plan(drawing, rows)
    if not plan.translates:
        return [] if out_data == in_data else ["nothing translates, but the output differs from the input"]
    output = read_tags(out_data)
    if output is None:
        return ["the output does not read as group-code/value pairs"]
    kept = [] if output.bom == drawing.bom else ["the byte order mark before the first line was %s" % (
        "dropped" if drawing.bom else "added")]
    return kept + Checker(drawing, output, plan).run()


# --- through ezdxf ----------------------------------------------------------------------


def load_ezdxf(path: str, strict: bool):
    import ezdxf
    from ezdxf import recover
    if strict:
        return ezdxf.readfile(path)
    doc, _ = recover.readfile(path)
    return doc


def audit_codes(doc) -> Counter:
    auditor = doc.audit()
    return Counter(e.code for e in list(auditor.errors) + list(auditor.fixes)), auditor


def sub_entities(entity):
    yield entity
    if entity.dxftype() == "INSERT":
        yield from entity.attribs
    if entity.dxftype() == "POLYLINE":
        yield from entity.vertices


def without_bom(path: str) -> str:
    """The path of the drawing as ezdxf reads it: ezdxf takes no byte order mark, so a
    drawing with one is read from a copy without it."""
    data = open(path, "rb").read()
    if not data.startswith(BOM):
        return path
    copy = path + ".without-bom.dxf"
    with open(copy, "wb") as f:
        f.write(data[len(BOM):])
    return copy


def check_ezdxf(in_path: str, template: bytes, out_path: str) -> List[str]:
    errors: List[str] = []
    drawing = read_tags(open(in_path, "rb").read())
    in_path, out_path = without_bom(in_path), without_bom(out_path)
    plan = Plan(drawing, read_template(template))
    try:
        in_doc, strict = load_ezdxf(in_path, True), True
    except Exception:
        in_doc, strict = load_ezdxf(in_path, False), False
    try:
        out_doc = load_ezdxf(out_path, strict)
    except Exception as error:
        return ["ezdxf cannot read the output%s: %s" % (" (as it read the input)" if strict else "", error)]
    from ezdxf.lldxf.encoding import decode_dxf_unicode, has_dxf_unicode
    from ezdxf.filemanagement import dxf_file_info
    enc = dxf_file_info(in_path).encoding

    def dec(data: bytes) -> str:
        text = data.decode(enc, "surrogateescape")
        return decode_dxf_unicode(text) if has_dxf_unicode(text) else text

    def up(text: str) -> str:
        return "".join(c.upper() if c < "\x80" else c for c in text)

    rows: Dict[str, Row] = {}
    for row in plan.rows:
        rows.setdefault(up(dec(row.from_name)), row)

    def row_of(name: str) -> Optional[Row]:
        row = rows.get(up(name))
        return row if row is not None and row.translates else None

    def raw_name(name: str) -> bytes:
        return name.encode(enc, "surrogateescape") if name.isascii() else b""

    def raw_of(row: Row) -> bytes:
        return row.from_name

    # Layers.
    expected = {}
    for entry in plan.entries:
        if id(entry) in plan.removed:
            continue
        name = entry.value(2) or b""
        if id(entry) in plan.changes:
            name, colour, lt, _ = plan.changes[id(entry)]
        else:
            colour, lt = as_int(entry.value(62)), entry.value(6)
        expected[up(dec(name))] = (name, (colour,), lt)
    for key, (_, row, colour) in plan.new_entries.items():
        expected[up(dec(key))] = (row.to_name, new_entry_colours(colour, row), row.to_lt)
    # Layers the reader makes up where a drawing lacks them (DEFPOINTS in R12) stay as they are.
    made_up = {up(layer.dxf.name) for layer in in_doc.layers} - {up(dec(e.value(2) or b"")) for e in plan.entries}
    for key in made_up - set(expected):
        expected[key] = (None, None, None)
    got = {up(layer.dxf.name): layer for layer in out_doc.layers}
    if set(got) != set(expected):
        errors.append("ezdxf: layers %s, expected %s" % (sorted(got), sorted(expected)))
    for key, (name, colours, lt) in expected.items():
        layer = got.get(key)
        if layer is None:
            continue
        if colours is not None and None not in colours and layer.dxf.color not in colours:
            errors.append("ezdxf: layer %r colour %r, expected %r" % (layer.dxf.name, layer.dxf.color, colours[0]))
        if lt is not None and up(layer.dxf.linetype) != up(dec(lt)):
            errors.append("ezdxf: layer %r line type %r, expected %r" % (layer.dxf.name, layer.dxf.linetype, dec(lt)))

    # Every entity's layer, layout by layout, in order.
    for block in in_doc.blocks:
        out_block = out_doc.blocks.get(block.name)
        if out_block is None:
            errors.append("ezdxf: block %r missing" % block.name)
            continue
        layout = is_layout_block(raw_name(block.name))
        in_list = [s for e in block for s in sub_entities(e)]
        out_list = [s for e in out_block for s in sub_entities(e)]
        if len(in_list) != len(out_list):
            errors.append("ezdxf: block %r holds %d entities, had %d" % (block.name, len(out_list), len(in_list)))
            continue
        for a, b in zip(in_list, out_list):
            try:
                layer = a.dxf.layer
            except Exception:  # an entity ezdxf does not model (ACAD_TABLE): the tags tell
                continue
            row = None if (layer == "0" and not layout) else row_of(layer)
            want = dec(row.to_name) if row else a.dxf.layer
            if b.dxf.layer != want and not (row and b.dxf.layer in [dec(n) for n in plan.map_names(raw_of(row))]):
                errors.append("ezdxf: %s in %r on layer %r, expected %r" % (a.dxftype(), block.name, b.dxf.layer, want))
            keys = ("color", "linetype", "true_color", "color_name")
            if row is not None:
                own = [k for k in keys if b.dxf.hasattr(k)]
                if own:
                    errors.append("ezdxf: %s in %r on translated layer %r keeps its own %s" % (
                        a.dxftype(), block.name, want, ", ".join(own)))
            else:
                own = [k for k in keys if a.dxf.get(k) != b.dxf.get(k)]
                if own:
                    errors.append("ezdxf: %s in %r on layer %r: its own %s changed" % (
                        a.dxftype(), block.name, want, ", ".join(own)))
            if len(errors) > 30:
                return errors

    clayer = in_doc.header.get("$CLAYER")
    if clayer is not None:
        row = row_of(clayer)
        want = dec(row.to_name) if row else clayer
        if out_doc.header.get("$CLAYER") != want and not (
                row and out_doc.header.get("$CLAYER") in [dec(n) for n in plan.map_names(raw_of(row))]):
            errors.append("ezdxf: $CLAYER %r, expected %r" % (out_doc.header.get("$CLAYER"), want))

    try:
        in_codes, _ = audit_codes(in_doc)
    except Exception as error:  # ezdxf's audit fails on some drawings as they come
        try:
            audit_codes(out_doc)
        except Exception as again:
            if type(again) is not type(error):
                errors.append("ezdxf audit fails on the output with %r, on the input with %r" % (again, error))
        return errors
    try:
        out_codes, out_auditor = audit_codes(out_doc)
    except Exception as error:
        return errors + ["ezdxf audit fails on the output: %r" % error]
    def bad_names(auditor) -> Set[str]:
        """The layer names ezdxf calls invalid, in capitals."""
        found = set()
        for e in list(auditor.errors) + list(auditor.fixes):
            if e.code == INVALID_LAYER_NAME and '"' in e.message:
                found.add(up(e.message.split('"')[1]))
        return found

    _, in_auditor = audit_codes(in_doc)
    for code, count in out_codes.items():
        # More entities on a layer whose name the input already had (a merge into it) are no
        # new fault; a name it did not have is.
        if code == INVALID_LAYER_NAME and bad_names(out_auditor) <= bad_names(in_auditor):
            continue
        if count > in_codes.get(code, 0):
            texts = [e.message for e in list(out_auditor.errors) + list(out_auditor.fixes) if e.code == code][:3]
            errors.append("ezdxf audit: %d x code %d (input %d): %s" % (count, code, in_codes.get(code, 0), texts))
    return errors


def check(in_path: str, template_path: str, out_path: str, with_ezdxf: bool = True) -> List[str]:
    in_data = open(in_path, "rb").read()
    template = open(template_path, "rb").read()
    out_data = open(out_path, "rb").read()
    errors = check_raw(in_data, template, out_data)
    if with_ezdxf and in_data != out_data:
        errors += check_ezdxf(in_path, template, out_path)
    return errors


def main(argv: List[str]) -> int:
    if len(argv) == 5 and argv[1] == "check":
        errors = check(argv[2], argv[3], argv[4])
        for e in errors:
            print(e)
        return 1 if errors else 0
    if len(argv) == 4 and argv[1] == "refusal":
        drawing = read_tags(open(argv[2], "rb").read())
        for row, reason, may_add in refusals(drawing, read_template(open(argv[3], "rb").read())):
            print("%s: %s%s" % (row, reason, " (or its definition added)" if may_add else ""))
        return 0
    if len(argv) == 3 and argv[1] == "way":
        print(way(open(argv[2], "rb").read()))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

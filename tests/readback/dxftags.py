"""Raw group-code/value reading of ASCII DXF text, kept apart from ezdxf on purpose: the
read-back compares what the translator wrote with what it read tag by tag, line ends and the
writing of each group code included, so it must see the bytes as they are."""

from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple

CTRL_Z = b"\x1a"
BINARY_SENTINEL = b"AutoCAD Binary DXF"
BOM = b"\xef\xbb\xbf"  # the UTF-8 byte order mark some writers put before the first line


@dataclass
class Tag:
    code: int
    code_line: bytes  # the group-code line as written, without its line end
    code_eol: bytes
    value: bytes
    value_eol: bytes
    line: int  # 1-based line number of the group-code line

    def same_text(self, other: "Tag") -> bool:
        return (self.code_line, self.code_eol, self.value, self.value_eol) == (
            other.code_line, other.code_eol, other.value, other.value_eol)


@dataclass
class Record:
    """A group-0 tag and the tags up to the next, with where it stands in the drawing."""

    tags: List[Tag]
    section: bytes = b""
    table: bytes = b""
    block: Optional[bytes] = None  # name of the block definition it lies in (BLOCKS section)

    @property
    def kind(self) -> bytes:
        return upper(self.tags[0].value.strip())

    def first(self, code: int, before_xdata: bool = True) -> Optional[Tag]:
        for tag in self.tags[1:]:
            if before_xdata and tag.code >= 1000:
                return None
            if tag.code == code:
                return tag
        return None

    def value(self, code: int) -> Optional[bytes]:
        tag = self.first(code)
        return None if tag is None else tag.value

    @property
    def handle(self) -> Optional[bytes]:
        if self.kind == b"SECTION":
            return None  # the header's variables are no handle of its own
        code = 105 if self.kind == b"DIMSTYLE" else 5
        value = self.value(code)
        return None if value is None else upper(value.strip())

    def owner(self) -> Optional[bytes]:
        """The owner handle: the first 330 outside the 102 groups."""
        depth = 0
        for tag in self.tags[1:]:
            if tag.code >= 1000:
                break
            if tag.code == 102:
                depth = 1 if tag.value.startswith(b"{") else 0
                continue
            if tag.code == 330 and depth == 0:
                return upper(tag.value.strip())
        return None


@dataclass
class Drawing:
    tags: List[Tag]
    records: List[Record] = field(default_factory=list)
    tail: bytes = b""  # a Ctrl-Z and what follows it, or a last line that makes no pair
    bom: bytes = b""  # a byte order mark before the first line, read past


def upper(text: bytes) -> bytes:
    """ASCII letters in capitals, every other byte as it is: how names compare."""
    return text.upper()  # bytes.upper touches a-z only


def split_lines(data: bytes) -> Tuple[List[Tuple[bytes, bytes]], bytes]:
    end = data.find(CTRL_Z)
    tail = b""
    if end >= 0:
        data, tail = data[:end], data[end:]
    lines = []
    start = 0
    while start < len(data):
        nl = data.find(b"\n", start)
        if nl < 0:
            text, eol, start = data[start:], b"", len(data)
        else:
            text, eol, start = data[start:nl], b"\n", nl + 1
        if text.endswith(b"\r") and eol:
            text, eol = text[:-1], b"\r\n"
        lines.append((text, eol))
    return lines, tail


def parse_code(text: bytes) -> Optional[int]:
    stripped = text.strip(b" \t")
    if not stripped or not (stripped.isdigit() or (stripped[:1] == b"-" and stripped[1:].isdigit())):
        return None
    return int(stripped)


def read_tags(data: bytes) -> Optional[Drawing]:
    """The drawing as pairs, or None where it does not read as pairs."""
    if data.startswith(BINARY_SENTINEL):
        return None
    bom = BOM if data.startswith(BOM) else b""
    lines, tail = split_lines(data[len(bom):])
    if len(lines) % 2:
        return None
    tags = []
    for i in range(0, len(lines), 2):
        code = parse_code(lines[i][0])
        if code is None:
            return None
        tags.append(Tag(code, lines[i][0], lines[i][1], lines[i + 1][0], lines[i + 1][1], i + 1))
    drawing = Drawing(tags, tail=tail, bom=bom)
    drawing.records = group_records(tags)
    return drawing


def group_records(tags: List[Tag]) -> List[Record]:
    records: List[Record] = []
    section = table = b""
    block: Optional[bytes] = None
    for tag in tags:
        if tag.code == 0 or not records:
            records.append(Record([tag]))
        else:
            records[-1].tags.append(tag)
    for record in records:
        kind = record.kind
        if kind == b"SECTION":
            section, table, block = upper(record.value(2) or b""), b"", None
        elif kind == b"ENDSEC":
            section, table, block = b"", b"", None
        elif kind == b"TABLE":
            table = upper(record.value(2) or b"")
        elif kind == b"BLOCK" and section == b"BLOCKS":
            block = record.value(2) or b""
        record.section, record.table, record.block = section, table, block
        if kind == b"ENDBLK":
            block = None
        elif kind == b"ENDTAB":
            table = b""
    return records


def header_vars(drawing: Drawing) -> Dict[bytes, List[Tag]]:
    """Header variables: upper-cased name -> the tags after its group 9."""
    found: Dict[bytes, List[Tag]] = {}
    current: Optional[bytes] = None
    for record in drawing.records:
        if record.kind != b"SECTION" or upper(record.value(2) or b"") != b"HEADER":
            continue
        for tag in record.tags[2:]:
            if tag.code == 9:
                current = upper(tag.value.strip())
                found[current] = []
            elif current is not None:
                found[current].append(tag)
        break
    return found


def layer_entries(drawing: Drawing) -> List[Record]:
    return [r for r in drawing.records if r.table == b"LAYER" and r.kind == b"LAYER"]


def table_head(drawing: Drawing, name: bytes) -> Optional[Record]:
    for r in drawing.records:
        if r.kind == b"TABLE" and r.table == name:
            return r
    return None


def way(data: bytes) -> str:
    """'binary', 'lines' (the fixed-distance reading) or 'groupcode', by the drawing's content."""
    if data.startswith(BINARY_SENTINEL):
        return "binary"
    drawing = read_tags(data)
    if drawing is None:
        return "lines"
    for tag in drawing.tags:
        if tag.code == 100:
            return "groupcode"
        if tag.code == 8 and tag.code_line != b"  8":
            return "groupcode"
    acadver = header_vars(drawing).get(b"$ACADVER")
    if acadver:
        version = upper(acadver[0].value.strip())
        if version.startswith(b"AC") and version[2:].isdigit() and int(version[2:]) > 1009:
            return "groupcode"
    for entry in layer_entries(drawing):
        head = [t.code_line for t in entry.tags[1:5]]
        if head != [b"  2", b" 70", b" 62", b"  6"]:
            return "groupcode"
    return "lines"


def write_tags(pairs, eol: bytes = b"\r\n") -> bytes:
    """DXF text from (code, value) pairs; a code given as bytes is written as it stands."""
    out = []
    for code, value in pairs:
        code_line = code if isinstance(code, bytes) else b"%3d" % code
        if isinstance(value, str):
            value = value.encode("utf-8")
        out.append(code_line + eol + value + eol)
    return b"".join(out)

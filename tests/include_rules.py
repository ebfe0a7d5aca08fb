#!/usr/bin/python3
"""The include rules of docs/ARCHITECTURE.md, checked over every C++ file of the sources.

Each folder may include the folders listed for it (a folder's own files always); an include of
any other folder of the project fails, naming the file, the line and the rule. System and
library headers (<...>) are not looked at.

    include_rules.py SOURCE_DIR
"""
import re
import sys
from pathlib import Path

PLATFORM = ["platform"]
GRAPHICS = PLATFORM + ["platform/graphics", "platform/headless"]
CORE_SHARED = PLATFORM + ["table", "files", "dxf"]
# Folder -> the folders its files may include, bottom up.
MAY_INCLUDE = {
    "platform": PLATFORM,
    "platform/graphics": GRAPHICS,
    "platform/headless": GRAPHICS,
    "platform/sdl": GRAPHICS + ["platform/sdl"],
    "platform/printer": PLATFORM + ["platform/printer"],
    "table": PLATFORM + ["table"],
    # files/ and the shared part of dxf/ are one level: they include each other and both ways.
    "files": CORE_SHARED + ["dxf/line_by_line", "dxf/group_code"],
    "dxf": CORE_SHARED + ["dxf/line_by_line", "dxf/group_code"],
    # Each way reads with the shared part and never with the other way.
    "dxf/line_by_line": CORE_SHARED + ["dxf/line_by_line"],
    "dxf/group_code": CORE_SHARED + ["dxf/group_code"],
    "standards": CORE_SHARED + ["dxf/line_by_line", "dxf/group_code", "standards"],
    "app/cli": ["app/cli"],
    "app/batch": CORE_SHARED + ["dxf/line_by_line", "dxf/group_code", "standards", "app/cli", "app/batch"],
}
SCREENS = GRAPHICS + CORE_SHARED + ["dxf/line_by_line", "dxf/group_code", "platform/printer", "platform/sdl",
                                    "app", "app/cli", "grid", "dialogs"]
for folder in ("grid", "dialogs", "app"):
    MAY_INCLUDE[folder] = SCREENS

# Single includes across the rules, each with its reason.
EXCEPTIONS = {
    # The line-by-line way warns of TO line types the drawing does not define: it reads the
    # LTYPE table the survey gathered.
    ("dxf/line_by_line/line_by_line_way.cpp", "dxf/group_code/group_code_scan.h"),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path: str) -> str:
    return path.rsplit("/", 1)[0] if "/" in path else ""


def main() -> int:
    root = Path(sys.argv[1])
    faults = []
    checked = 0
    for folder, allowed in MAY_INCLUDE.items():
        for source in sorted((root / folder).glob("*")):
            if source.suffix not in (".cpp", ".h"):
                continue
            checked += 1
            for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = folder_of(match.group(1))
                if (str(source.relative_to(root)), match.group(1)) in EXCEPTIONS:
                    continue
                if target != folder and target not in allowed:
                    faults.append(f"{source.relative_to(root)}:{number}: includes {match.group(1)}, "
                                  f"but {folder}/ may include only {', '.join(sorted(set(allowed + [folder])))}")
    for fault in faults:
        print(fault)
    if checked == 0:
        print(f"no source files under {root}")
        return 1
    print(f"{checked} files checked, {len(faults)} includes break the rules")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

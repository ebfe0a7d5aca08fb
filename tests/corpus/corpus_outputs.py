#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Every output stravikon-batch gives for the drawings of a DXF corpus, as digests.

    corpus_outputs.py record  BATCH HEADLESS CORPUS_DIR EXPECTED   # write EXPECTED
    corpus_outputs.py compare BATCH HEADLESS CORPUS_DIR EXPECTED   # exit 1 naming every difference

BATCH is stravikon-batch, HEADLESS stravikon-headless (the program on a screen without a
window, driven by a key script). For each drawing (each *.dxf below CORPUS_DIR, in name order)
and each way of reading it (chosen by content, --line-by-line, --group-codes) it runs, in a
scratch folder and on a copy of the drawing, the commands below, and records of each its exit
status ("timeout" after a minute) and the SHA-256 of its standard output, its standard error and
every file it writes (or "absent" where it wrote none), so that a refusal's status and message
are held as exactly as a translation:

  new             new DRAWING T.tmp                      the drawing's template
  new-csv         new DRAWING T.csv                      the CSV template of every column
  apply           apply -o OUT CHANGED.tmp DRAWING       CHANGED is derived from T.tmp (below)
  apply-report    apply -v --dry-run --report R CHANGED.tmp DRAWING
  apply-in-place  apply CHANGED.tmp DRAWING'             a second copy, named in capitals
  apply-pattern   apply -o OUT PATTERN.tmp DRAWING       one row: * * * -> P-* * *
  apply-pattern-report   the same with -v --dry-run --report R
  apply-csv       apply -o OUT T.csv DRAWING             the CSV template as written
  expand          expand PATTERN.tmp DRAWING OUT
  check           check --report R CHANGED.tmp DRAWING   (names every layer)
  check-half      check --report R HALF.tmp DRAWING      (every second row of T.tmp left out)
  check-pattern   check --report R PATTERN.tmp DRAWING
  print-new, print   print T.tmp, print CHANGED.tmp      (print reads no drawing: its way is
  export          export CHANGED.tmp                      that of the template it is given)

and on the screen (way "screen": the program chooses by content), with stravikon-headless, one
session: START A NEW TEMPLATE of the drawing, SAVE THIS TEMPLATE as NEWT, LOAD AN EXISTING
TEMPLATE "CHANGED" (the CHANGED.tmp of the way by content, found ignoring case), EDIT A DXF
FILE of the drawing in place, QUIT; recorded are NEWT.TMP, the drawing after the edit and the
screen (PNG) at the menu, after the new template, the save, the load, the edit and the
message's clearing, besides the exit status, standard output and standard error.

CHANGED.tmp is T.tmp with, by row number i from 0: TO name "N-" + FROM where i % 3 == 0, the
TO colour moved on by one (7 -> 8, 255 -> 1, the sign kept) where i % 3 == 1, rows with
i % 3 == 2 left as they are; then the first two rows of layers other than 0 and DEFPOINTS both
sent to "M-" + the first one's FROM (a merge), or, where there is only one such row, that one
sent to layer 0. A drawing whose `new` fails gets the template of the one row 0 -> N-0.

Left out of the reports: "seconds" (of each drawing and of the summary), the only member that
differs from run to run (it is the time the run took). Every other member is compared exactly:
the names in a report ("drawing", "output") are the relative names the commands are given in
the scratch folder, so its path does not show; the warnings about a changed owner or group
cannot arise in a folder of the run's own. The member is cut out of the line as text, so the
rest of the bytes stay as the program wrote them. Left out of standard error, for the same
reason: the time of the lines of -v that give it ("  read by group code, 478838 bytes, 0.003 s"
and the summary "stravikon-batch: 1 drawing: ..., 0.003 s (dry run)").

EXPECTED holds one line for each (drawing, command, way, output): the drawing's name relative
to CORPUS_DIR, the command, the way, what was recorded (exit, stdout, stderr, or the file) and
its value, separated by tabs; and a line "input" with the digest of each drawing, so that a
changed corpus is told apart from a changed program. Exit 0 when all match, 1 on any
difference, 2 on a usage error, 77 when CORPUS_DIR is absent. With CORPUS_OUTPUTS_KEEP=1 in
the environment the scratch folder is kept (its path is printed), to look at what the runs wrote;
each run's standard output and error are in its drawing's folder, logs/COMMAND.WAY.stdout and
.stderr.
"""

import concurrent.futures
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

WAYS = (("content", []), ("line-by-line", ["--line-by-line"]), ("group-codes", ["--group-codes"]))
SPECIAL_LAYERS = (b"0", b"DEFPOINTS")
PATTERN_TEMPLATE = b"*\r\n*\r\n*\r\nP-*\r\n*\r\n*\r\n"
FALLBACK_ROW = [b"0", b"CONTINUOUS", b"7", b"N-0", b"CONTINUOUS", b"7"]
SECONDS = re.compile(rb',"seconds":-?[0-9][0-9.eE+-]*')
VERBOSE_TIMES = re.compile(rb"^((?:  read |stravikon-batch: [0-9]+ drawings?: ).*, )[0-9]+\.[0-9]+( s)",
                           re.MULTILINE)
HEADER = "# drawing\tcommand\tway\toutput\tvalue (SHA-256, exit status or 'absent')\n"


def digest(data):
    return hashlib.sha256(data).hexdigest()


def read_rows(path):
    """The whole six-line rows of a template file (cells as bytes), or None where it is absent."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None
    lines = data.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return [lines[i:i + 6] for i in range(0, len(lines) - len(lines) % 6, 6)]


def write_rows(path, rows):
    with open(path, "wb") as f:
        f.write(b"".join(cell + b"\r\n" for row in rows for cell in row))


def next_colour(cell):
    """The colour after `cell` (1..255, sign kept); any other text stays as it is."""
    try:
        colour = int(cell.strip())
    except ValueError:
        return cell
    if colour == 0 or abs(colour) > 255:
        return cell
    moved = abs(colour) % 255 + 1
    return str(moved if colour > 0 else -moved).encode()


def changed_rows(rows):
    rows = [list(row) for row in rows] or [list(FALLBACK_ROW)]
    for i, row in enumerate(rows):
        if i % 3 == 0:
            row[3] = b"N-" + row[0]
        elif i % 3 == 1:
            row[5] = next_colour(row[5])
    ordinary = [row for row in rows if row[0].upper() not in SPECIAL_LAYERS]
    if len(ordinary) >= 2:
        ordinary[0][3] = ordinary[1][3] = b"M-" + ordinary[0][0]
    elif len(ordinary) == 1:
        ordinary[0][3] = b"0"
    return rows


def stderr_without_times(data):
    return VERBOSE_TIMES.sub(rb"\1-\2", data)


def report_without_times(data):
    """The report with each line's "seconds" member cut out, all else byte for byte."""
    lines = data.split(b"\n")
    for i, line in enumerate(lines):
        if line:
            lines[i], count = SECONDS.subn(b"", line)
            if count != 1:
                raise RuntimeError("a report line without one \"seconds\": %r" % line[:200])
    return b"\n".join(lines)


class Drawing:
    """The runs of one drawing, each adding its lines to self.lines."""

    def __init__(self, batch, headless, corpus, name, scratch):
        self.batch, self.headless, self.name = batch, headless, name
        self.dir = os.path.join(scratch, "%s.d" % digest(name.encode())[:16])
        os.makedirs(os.path.join(self.dir, "logs"))
        self.file = os.path.basename(name)
        shutil.copyfile(os.path.join(corpus, name), os.path.join(self.dir, self.file))
        self.lines = []

    def add(self, command, way, output, value):
        self.lines.append("\t".join((self.name, command, way, output, value)))

    def run(self, command, way, args, outputs=(), filters=None, copy_to=None, program=None,
            cwd="."):
        """Runs the tool (or `program`) with `args` in the drawing's folder (or its subfolder
        `cwd`) and records what it gave. The outputs (named from the drawing's folder) are
        removed first; `copy_to` is a copy of the drawing made (after that) for the run to
        rewrite."""
        filters = filters or {}
        for output in outputs:
            path = os.path.join(self.dir, output)
            if os.path.lexists(path):
                os.remove(path)
        if copy_to:
            shutil.copyfile(os.path.join(self.dir, self.file), os.path.join(self.dir, copy_to))
        try:
            done = subprocess.run([program or self.batch] + args, cwd=os.path.join(self.dir, cwd),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=60, env=ENVIRONMENT)
            status, out, err = str(done.returncode), done.stdout, done.stderr
        except subprocess.TimeoutExpired as timeout:
            status, out, err = "timeout", timeout.stdout or b"", timeout.stderr or b""
        self.add(command, way, "exit", status)
        self.add(command, way, "stdout", digest(out))
        self.add(command, way, "stderr", digest(stderr_without_times(err)))
        logs = os.path.join(self.dir, "logs", "%s.%s." % (command, way))
        for stream, data in (("stdout", out), ("stderr", err)):
            with open(logs + stream, "wb") as f:
                f.write(data)
        for output in outputs:
            path = os.path.join(self.dir, output)
            if not os.path.lexists(path):
                self.add(command, way, output, "absent")
                continue
            with open(path, "rb") as f:
                data = f.read()
            self.add(command, way, output, digest(filters.get(output, bytes)(data)))

    def all_runs(self):
        with open(os.path.join(self.dir, self.file), "rb") as f:
            self.add("-", "-", "input", digest(f.read()))
        d = self.file
        with open(os.path.join(self.dir, "pattern.tmp"), "wb") as f:
            f.write(PATTERN_TEMPLATE)
        report = {"report.jsonl": report_without_times}
        for way, flags in WAYS:
            new, csv = way + ".tmp", way + ".csv"
            changed, half = way + ".changed.tmp", way + ".half.tmp"
            self.run("new", way, ["new"] + flags + [d, new], [new])
            self.run("new-csv", way, ["new"] + flags + [d, csv], [csv])
            rows = read_rows(os.path.join(self.dir, new))
            write_rows(os.path.join(self.dir, changed), changed_rows(rows or []))
            write_rows(os.path.join(self.dir, half), (rows or [FALLBACK_ROW])[::2])

            self.run("apply", way, ["apply"] + flags + ["-o", "out.dxf", changed, d], ["out.dxf"])
            self.run("apply-report", way,
                     ["apply"] + flags + ["-v", "--dry-run", "--report", "report.jsonl", changed, d],
                     ["report.jsonl"], report)
            in_place = os.path.join("in-place", d)
            os.makedirs(os.path.join(self.dir, "in-place"), exist_ok=True)
            self.run("apply-in-place", way,
                     ["apply"] + flags + [changed, os.path.join("in-place", d.upper())], [in_place],
                     copy_to=in_place)
            self.run("apply-pattern", way, ["apply"] + flags + ["-o", "out.dxf", "pattern.tmp", d],
                     ["out.dxf"])
            self.run("apply-pattern-report", way,
                     ["apply"] + flags + ["-v", "--dry-run", "--report", "report.jsonl", "pattern.tmp",
                                          d],
                     ["report.jsonl"], report)
            self.run("apply-csv", way, ["apply"] + flags + ["-o", "out.dxf", csv, d], ["out.dxf"])
            self.run("expand", way, ["expand"] + flags + ["pattern.tmp", d, "expanded.tmp"],
                     ["expanded.tmp"])
            for command, template in (("check", changed), ("check-half", half),
                                      ("check-pattern", "pattern.tmp")):
                self.run(command, way, ["check"] + flags + ["--report", "report.jsonl", template, d],
                         ["report.jsonl"], report)
            self.run("print-new", way, ["print", new])
            self.run("print", way, ["print", changed])
            self.run("export", way, ["export", changed])
        self.screen_session()
        return self.lines

    def screen_session(self):
        """The session on the screen, in a folder of its own holding the drawing and CHANGED."""
        os.mkdir(os.path.join(self.dir, "screen"))
        shutil.copyfile(os.path.join(self.dir, "content.changed.tmp"),
                        os.path.join(self.dir, "screen", "changed.tmp"))
        typed = os.path.splitext(self.file)[0].replace("\\", "\\\\").replace('"', '\\"')
        script = ('shot:menu Enter "%s" Enter shot:new F1 4xDown Enter "NEWT" Enter shot:saved Esc'
                  ' F1 Down Enter "CHANGED" Enter shot:loaded F1 2xDown Enter "%s" Enter shot:edited'
                  ' Esc shot:cleared F1 5xDown Enter y Enter\n' % (typed, typed))
        with open(os.path.join(self.dir, "keys.txt"), "w", encoding="utf-8") as f:
            f.write(script)
        shots = [os.path.join("screen", "shots", n + ".png")
                 for n in ("menu", "new", "saved", "loaded", "edited", "cleared")]
        drawing = os.path.join("screen", self.file)
        self.run("session", "screen", ["--shots", "shots", os.path.join("..", "keys.txt")],
                 [os.path.join("screen", "NEWT.TMP"), drawing] + shots, copy_to=drawing,
                 program=self.headless, cwd="screen")


# A fixed environment: no terminal, no printer, one locale and time zone.
ENVIRONMENT = {key: value for key, value in os.environ.items()
               if key not in ("LPDEST", "PRINTER", "LANG", "LANGUAGE") and not key.startswith("LC_")}
ENVIRONMENT.update({"LC_ALL": "C", "TZ": "UTC"})


def outputs_of(batch, headless, corpus):
    names = sorted(os.path.relpath(os.path.join(top, n), corpus)
                   for top, _, files in os.walk(corpus) for n in files if n.lower().endswith(".dxf"))
    scratch = tempfile.mkdtemp(prefix="corpus-outputs.")
    try:
        os.umask(0o022)
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            runs = [pool.submit(Drawing(batch, headless, corpus, name, scratch).all_runs)
                    for name in names]
            return [line for run in runs for line in run.result()]
    finally:
        if os.environ.get("CORPUS_OUTPUTS_KEEP"):
            print("the runs' files are kept in %s" % scratch)
        else:
            shutil.rmtree(scratch)


def key_of(line):
    return tuple(line.split("\t")[:4])


def compare(expected_lines, actual_lines):
    expected = {key_of(line): line.split("\t")[4] for line in expected_lines}
    actual = {key_of(line): line.split("\t")[4] for line in actual_lines}
    differences = 0
    for key in sorted(set(expected) | set(actual)):
        drawing, command, way, output = key
        old, new = expected.get(key, "(not recorded)"), actual.get(key, "(not produced)")
        if old != new:
            differences += 1
            what = "the drawing itself" if output == "input" else output
            print("DIFFERS: %s: %s, %s: %s: expected %s, got %s"
                  % (drawing, command, way, what, old, new))
    return differences


def main(argv):
    if len(argv) != 6 or argv[1] not in ("record", "compare"):
        sys.stderr.write("usage: corpus_outputs.sh record|compare BATCH HEADLESS CORPUS_DIR EXPECTED\n")
        return 2
    mode, corpus, expected_path = argv[1], argv[4], argv[5]
    batch, headless = os.path.abspath(argv[2]), os.path.abspath(argv[3])
    if not os.path.isdir(corpus):
        print("SKIP: no corpus at %s" % corpus)
        return 77
    for program in (batch, headless):
        if not os.access(program, os.X_OK):
            sys.stderr.write("corpus_outputs: no program %s\n" % program)
            return 2
    lines = outputs_of(batch, headless, corpus)
    if mode == "record":
        with open(expected_path, "w", encoding="utf-8", newline="\n") as f:
            f.write(HEADER)
            f.writelines(line + "\n" for line in lines)
        print("recorded %d lines to %s" % (len(lines), expected_path))
        return 0
    with open(expected_path, encoding="utf-8") as f:
        recorded = [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]
    differences = compare(recorded, lines)
    if differences:
        print("%d of %d outputs differ" % (differences, len(recorded)))
        return 1
    print("all %d outputs of %d drawings match" % (len(lines), len({key_of(l)[0] for l in lines})))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

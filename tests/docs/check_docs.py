#!/usr/bin/env python3
"""The documents and the measuring scripts hold what they say.

- Every Markdown table of README.md and docs/ is whole: a run of table rows
  starts with its header and its delimiter row, so no line of prose stands
  between rows of one table (rows after such a line are shown as text).
- The README's Measuring table, between its "measuring-figures" markers, is
  in the form scripts/measuring-figures writes: four cells a row, a line
  naming the commit, the machine and its load below; the application's row
  says the load average it was measured at, and the import's row says what
  its MB/s divides and how much of the image the import reads.
- Every commit a document names as where a figure was measured ("at commit
  X", "(commit X", "at X" in the Measuring table) is a commit of the
  history the documents stand in, so a figure can be measured again at the
  tree it came from.
- The measuring scripts print their usage for --help and exit 0, and refuse
  an unknown option or a bad value with status 2, naming it, before they
  look for a build (they are given none here, so nothing ever starts).

usage: check_docs.py SOURCE_DIR
"""
import glob
import os
import re
import subprocess
import sys

failures = []


def fail(what):
    failures.append(what)


def is_row(line):
    return line.lstrip().startswith("|")


def is_delimiter(line):
    return re.fullmatch(r"\s*\|(\s*:?-+:?\s*\|)+\s*", line) is not None


def tables_whole(path, text):
    lines = text.splitlines()
    in_code = False
    i = 0
    while i < len(lines):
        if lines[i].lstrip().startswith("```"):
            in_code = not in_code
        if in_code or not is_row(lines[i]) or lines[i].startswith("    "):
            i += 1
            continue
        first = i
        while i < len(lines) and is_row(lines[i]):
            i += 1
        if i - first < 2 or not is_delimiter(lines[first + 1]):
            fail(f"{path}:{first + 1}: table rows without a header and delimiter row: a line above them "
                 f"({lines[first - 1][:60]!r}) cuts them from their table")


def measuring_table(source):
    text = open(os.path.join(source, "README.md"), encoding="utf-8").read()
    begin, end = "<!-- measuring-figures: begin -->\n", "<!-- measuring-figures: end -->\n"
    if begin not in text or end not in text:
        fail("README.md: no measuring-figures markers")
        return
    block = text.split(begin, 1)[1].split(end, 1)[0]
    rows = [line for line in block.splitlines() if is_row(line)]
    if not rows or rows[0] != "| what | aim | figure | command |":
        fail("README.md: the Measuring table does not start with the header scripts/measuring-figures writes")
    cells = {}
    for row in rows[2:]:
        parts = [c.strip() for c in row.strip().strip("|").split("|")]
        if len(parts) != 4:
            fail(f"README.md: a Measuring row has {len(parts)} cells, not 4: {row[:80]}")
            continue
        cells[parts[0]] = parts
    if not re.search(r"Measured by `scripts/measuring-figures` at commit [0-9a-f]+ on .+, load average \d+ before "
                     r"and \d+ after", block):
        fail("README.md: no line under the Measuring table names the commit, the machine and its load")
    app = cells.get("the application at 4x on the busy stage, main + live thread")
    if app is None:
        fail("README.md: no Measuring row for the application at 4x")
    elif not re.search(r"median of \d+ runs, [\d.]+ to [\d.]+\).*load average \d+ to \d+", app[2]):
        fail(f"README.md: the application's row does not say its runs and the load it was measured at: {app[2]}")
    imported = cells.get("CD import of the raw image, to disk")
    if imported is None:
        fail("README.md: no Measuring row for the CD import")
    elif not re.search(r"MB/s: the \d+ MB image over [\d.]+ s.*reads \d+ MB of the image", imported[2]):
        fail(f"README.md: the import's row does not say what its MB/s divides and what it reads: {imported[2]}")


# "at commit 1a2b3c4d", "(commit 1a2b3c4d", and in the Measuring table "... at 1a2b3c4d": a run of hexadecimal
# digits with a digit in it, so that words such as "added" are not taken for one.
NAMED_COMMIT = re.compile(r"(?:\bcommits?|\bat) ((?=[0-9a-f]*[0-9])[0-9a-f]{7,40})\b")


def named_commits(source):
    """Each commit the documents name is an ancestor of the commit they stand in (or that commit itself)."""
    inside = subprocess.run(["git", "rev-parse", "--is-inside-work-tree"], cwd=source, capture_output=True, text=True)
    if inside.returncode != 0 or inside.stdout.strip() != "true":
        return  # an exported tree has no history to hold the names against
    shallow = subprocess.run(["git", "rev-parse", "--is-shallow-repository"], cwd=source, capture_output=True,
                             text=True).stdout.strip() == "true"
    for path in [os.path.join(source, "README.md")] + sorted(glob.glob(os.path.join(source, "docs", "*.md"))):
        shown = os.path.relpath(path, source)
        for number, line in enumerate(open(path, encoding="utf-8").read().splitlines(), 1):
            for commit in NAMED_COMMIT.findall(line):
                known = subprocess.run(["git", "cat-file", "-e", f"{commit}^{{commit}}"], cwd=source,
                                       capture_output=True).returncode == 0
                if not known:
                    if not shallow:
                        fail(f"{shown}:{number}: commit {commit} is not in the history")
                    continue
                ancestor = subprocess.run(["git", "merge-base", "--is-ancestor", commit, "HEAD"], cwd=source,
                                          capture_output=True).returncode == 0
                if not ancestor:
                    fail(f"{shown}:{number}: commit {commit} is not an ancestor of the commit this tree stands at")


def refusals(source):
    def runs(args, status, says):
        done = subprocess.run(args, cwd=source, capture_output=True, text=True, timeout=60)
        shown = " ".join(os.path.relpath(a, source) if os.path.isabs(a) else a for a in args)
        if done.returncode != status:
            fail(f"{shown}: exit status {done.returncode}, not {status}: {done.stderr.strip()[:200]}")
        elif says not in done.stdout + done.stderr:
            fail(f"{shown}: does not say {says!r}: {(done.stdout + done.stderr).strip()[:200]}")

    build = os.path.join(source, "no-such-build")
    cpu = os.path.join(source, "scripts", "measure-app-cpu")
    runs([cpu, "--help"], 0, "usage: scripts/measure-app-cpu")
    for args, says in ((["--frobnicate"], "--frobnicate"), (["--seconds", "0"], "--seconds"),
                       (["--seconds", "nan"], "--seconds"), (["--warmup", "-1"], "--warmup"),
                       (["--pace", "1e3"], "--pace"), (["--speed", "7"], "--speed"), (["--pace"], "--pace")):
        runs([cpu, *args, build], 2, says)
    figures = os.path.join(source, "scripts", "readme-figures")
    runs([figures, "--help"], 0, "usage: scripts/readme-figures")
    runs([figures, "--frobnicate"], 2, "--frobnicate")
    measuring = os.path.join(source, "scripts", "measuring-figures")
    runs([measuring, "--help"], 0, "usage: measuring-figures")
    for value in ("0", "-2", "x"):
        runs([measuring, "--runs", value, build], 2, "--runs")
    runs([measuring, build], 2, "no-such-build")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_docs.py SOURCE_DIR")
    source = os.path.abspath(sys.argv[1])
    for path in [os.path.join(source, "README.md")] + sorted(glob.glob(os.path.join(source, "docs", "*.md"))):
        tables_whole(os.path.relpath(path, source), open(path, encoding="utf-8").read())
    measuring_table(source)
    named_commits(source)
    refusals(source)
    for what in failures:
        print(f"check_docs: {what}")
    print(f"check_docs: {len(failures)} fault(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

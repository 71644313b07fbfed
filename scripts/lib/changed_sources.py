"""What the checks of a change share: which C++ files a change touched, and
the flags each file is compiled with in a configured build.

A change is what the branch holds since it left `main` (on `main` itself,
the last commit), plus whatever is not committed yet. Used by
scripts/check-includes and scripts/check-style.
"""
import json
import re
import shlex
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
SOURCES = (".cpp", ".cc")
HEADERS = (".hpp", ".h")
# Folders whose files build no target of the project.
SKIPPED = ("build/", "fuzz/corpus/")


def git(*args):
    done = subprocess.run(["git", *args], cwd=ROOT, capture_output=True, text=True)
    return done.stdout.split() if done.returncode == 0 else None


def is_cxx(name):
    return name.endswith(SOURCES + HEADERS) and not name.startswith(SKIPPED) and (ROOT / name).is_file()


def tracked_files():
    """Every C++ source and header the project holds."""
    return sorted(n for n in (git("ls-files") or []) if is_cxx(n))


def changed_files(base=None):
    """The C++ sources and headers changed since BASE (default: the merge
    base with main, or on main the commit before the last), as paths
    relative to the project's root."""
    if base is None:
        on_main = git("rev-parse", "--abbrev-ref", "HEAD") == ["main"]
        merge_base = None if on_main else git("merge-base", "HEAD", "main")
        base = merge_base[0] if merge_base else "HEAD~1"
    names = set(git("diff", "--name-only", "--diff-filter=d", base, "HEAD") or [])
    names |= set(git("diff", "--name-only", "--diff-filter=d", "HEAD") or [])
    names |= set(git("ls-files", "--others", "--exclude-standard") or [])
    return sorted(n for n in names if is_cxx(n))


def compile_flags(build):
    """Each source's compile command as an argument list, without its output,
    dependency file and input, with the folder it runs in; unity batches give
    their command to each file they include."""
    database = build / "compile_commands.json"
    try:
        entries = json.loads(database.read_text())
    except (OSError, ValueError) as e:
        sys.exit(f"{Path(sys.argv[0]).name}: {database}: {e}")
    flags = {}
    include = re.compile(r'^#include "(.+)"$')
    for entry in entries:
        words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
        kept, skip = [], False
        for word in words:
            if skip:
                skip = False
                continue
            if word in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            if word in ("-c", "-MD", "-MMD") or word == entry["file"]:
                continue
            kept.append(word)
        path = Path(entry["file"])
        # A source two targets compile (a tool's part the tests build too)
        # keeps the flags of the first, its own target's.
        if re.match(r"unity_\d+_cxx\.cxx$", path.name):
            for line in path.read_text().splitlines():
                m = include.match(line)
                if m:
                    flags.setdefault(Path(m.group(1)).resolve(), (kept, entry["directory"]))
        else:
            flags.setdefault(path.resolve(), (kept, entry["directory"]))
    return flags


def includers(flags):
    """Each source's quoted includes, as written."""
    found = {}
    quoted = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    for source in flags:
        try:
            found[source] = quoted.findall(source.read_text(errors="replace"))
        except OSError:
            found[source] = []
    return found


def including_source(path, flags, included):
    """A source that includes the header PATH, or None."""
    text = str(path)
    for source in sorted(included):
        if any(text.endswith("/" + name) for name in included[source]):
            return source
    return None


def flags_for(path, flags, included):
    """A source's own flags; for a header those of a source that includes
    it, else of a source beside it, else of the nearest folder above that
    has one."""
    if path in flags:
        return flags[path]
    source = including_source(path, flags, included)
    if source is not None:
        return flags[source]
    folder = path.parent
    while ROOT in folder.parents or folder == ROOT:
        for source, f in sorted(flags.items()):
            if source.parent == folder:
                return f
        folder = folder.parent
    return None

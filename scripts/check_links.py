#!/usr/bin/env python3
"""Checks that every include between folders has its link declared in CMake.

For each project file that includes a project header from another folder,
every target that compiles the file (for a header, one of the targets that own
it) must link a target that owns the header, directly or through what it
links. Tests, test helpers, fuzz targets and benches are left out.
Reads CMake's file API of a configured build folder (default build/dev); prints
each include without a link and exits 1 if any, 77 (skipped) before CMake has
answered the query.

A file's owners: the targets that list it; else those that list the .cpp of the
same name beside it; else those with sources in its folder; else those of the
nearest folder above that has any.
"""
import json
import os
import re
import sys
from collections import defaultdict
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SKIP_DIRS = {"build", ".git"}
SKIPPED = 77
# Test scaffolding and benches link what their own targets need; the check
# holds the product's code.
SCAFFOLD_DIRS = {"tests", "testing", "fuzz", "bench"}


def load_codemodel(build):
    api = build / ".cmake/api/v1"
    query = api / "query/codemodel-v2"
    reply = api / "reply"
    if not query.exists() or not reply.is_dir():
        # CMake answers a query at the configure after the one that placed it.
        query.parent.mkdir(parents=True, exist_ok=True)
        query.touch()
        print(f"no targets from CMake's file API yet: configure {build} again")
        sys.exit(SKIPPED)
    index = sorted(reply.glob("index-*.json"))[-1]
    objects = json.loads(index.read_text())["objects"]
    model = next(o for o in objects if o["kind"] == "codemodel")
    config = json.loads((reply / model["jsonFile"]).read_text())["configurations"][0]
    targets, interface = {}, set()
    for t in config["targets"]:
        detail = json.loads((reply / t["jsonFile"]).read_text())
        if detail["type"] == "INTERFACE_LIBRARY":
            # The file API gives no links of an interface library: its own
            # includes go unchecked, its dependents' are checked.
            interface.add(t["name"])
        sources = {s["path"] for s in detail.get("sources", []) if not s["path"].startswith("build/")}
        deps = {d["id"].split("::")[0] for d in detail.get("dependencies", [])}
        targets[t["name"]] = (sources, deps)
    return targets, interface


def closure(targets, name, memo={}):
    if name not in memo:
        seen, todo = set(), [name]
        while todo:
            n = todo.pop()
            for d in targets.get(n, (set(), set()))[1]:
                if d not in seen:
                    seen.add(d)
                    todo.append(d)
        memo[name] = seen | {name}
    return memo[name]


def main():
    build = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build/dev"
    targets, interface = load_codemodel(build)
    by_file = defaultdict(set)
    by_dir = defaultdict(set)
    for name, (sources, _) in targets.items():
        for s in sources:
            by_file[s].add(name)
            by_dir[os.path.dirname(s)].add(name)

    def owners(path):
        if path in by_file:
            return by_file[path]
        stem, _ = os.path.splitext(path)
        if stem + ".cpp" in by_file:
            return by_file[stem + ".cpp"]
        folder = os.path.dirname(path)
        while folder:
            if folder in by_dir:
                return by_dir[folder]
            folder = os.path.dirname(folder)
        return set()

    faults = []
    files = [p for p in ROOT.rglob("*") if p.suffix in (".h", ".cpp") and not SKIP_DIRS & set(p.relative_to(ROOT).parts)]
    for p in sorted(files):
        rel = p.relative_to(ROOT).as_posix()
        if SCAFFOLD_DIRS & set(p.relative_to(ROOT).parts):
            continue
        mine = owners(rel) - interface
        for inc in INCLUDE.findall(p.read_text(errors="replace")):
            if not (ROOT / inc).is_file() or os.path.dirname(inc) == os.path.dirname(rel):
                continue
            theirs = owners(inc)
            if not theirs or mine & theirs:
                continue
            lacking = sorted(t for t in mine if not closure(targets, t) & theirs)
            # A header stands with any one target of its folder that links
            # what it includes; a source file with every target compiling it.
            if p.suffix == ".h" and len(lacking) < len(mine):
                continue
            if lacking:
                faults.append(f"{rel}: {inc} ({', '.join(sorted(theirs))}) not linked by {', '.join(lacking)}")
    for f in faults:
        print(f)
    print(f"{len(faults)} include(s) between folders without a declared link")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

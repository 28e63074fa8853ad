#!/usr/bin/env python3
"""Checks every include between folders: it runs down the layers, and its link
is declared in CMake.

Direction: each file belongs to a unit of the layer table `LAYERS` below (the
layers of docs/architecture.md); an include may reach only a unit below its
own. An include that runs back up, or sideways into another unit of the same
height (one family's burner into another's), is a fault; so is an include
between units from or into a folder the table does not place.

Links: for each project file that includes a project header from another
folder, every target that compiles the file (for a header, one of the targets
that own it) must link a target that owns the header, directly or through what
it links. Header-only (INTERFACE) libraries are held to their declared links
too; the file API does not name those, so the configure writes them beside it
(include_links/interface_links.txt).

Includes are resolved as the compiler does: first beside the including file
(so "../ui/x.h" counts), then from the project's root. Tests, test helpers,
fuzz targets and benches are left out.
Reads CMake's file API of a configured build folder (default build/dev);
prints each fault and exits 1 if any, 77 (skipped) before CMake has answered
the query.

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
INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)', re.M)
SKIP_DIRS = {"build", ".git"}
SKIPPED = 77
# Test scaffolding and benches link what their own targets need; the check
# holds the product's code.
SCAFFOLD_DIRS = {"tests", "testing", "fuzz", "bench"}
INTERFACE_LINKS = "include_links/interface_links.txt"

# The layers: each unit names the units directly below it, and may include
# those and everything below them. A file's unit is the longest key that
# starts its path. `*` stands for one burner family's folder, the same one on
# both sides of an entry; where only the dependency has it, any family's.
# "<family folder> records" is the family's header-only records library
# (vx_<family>_records), which sits below the burn files although it lives in
# the family's folder.
LAYERS = {
    "platform": [],
    "isa": [],
    "protocol": [],
    "platform/qt": ["platform"],
    "standins/encryption": ["platform"],
    "standins/corvix": ["platform", "protocol"],
    "standins/ombrel": ["platform/qt"],
    "sim/pty": ["platform"],
    "sim/control": ["platform"],
    "sim/toolchain": ["isa", "platform"],
    "sim/tq40": ["platform"],
    "sim/programmer": ["sim/pty", "sim/control", "standins/corvix"],
    "emulink": ["platform"],
    "sim/emulator": ["emulink", "isa", "sim/pty", "sim/control"],
    "gui": ["platform/qt"],
    # The programmer, from the bottom.
    "programmer/core": ["platform", "protocol", "standins/corvix", "standins/encryption"],
    "programmer/burners/* records": ["programmer/core"],
    "programmer/burnfiles": ["programmer/burners/* records"],
    "programmer/burners/limits": ["programmer/core"],
    "programmer/burners/*": ["programmer/burners/* records", "programmer/burners/limits",
                             "programmer/burnfiles"],
    "programmer/settings": ["programmer/burners/* records", "programmer/burnfiles", "platform/qt"],
    "programmer/ui": ["programmer/settings", "programmer/burners/*"],
    # The IDE, the code generator and the writer it loads.
    "ide/model": ["platform", "standins/ombrel"],
    "ide/toolchain": ["ide/model", "standins/encryption"],
    "ide/editor": ["ide/model", "platform/qt"],
    "ide/debug": ["ide/model", "ide/toolchain", "emulink", "gui", "isa"],
    "codegen/lumaro": ["programmer/burnfiles"],
    "codegen/morvane": ["codegen/lumaro"],
    "codegen/quillet": ["codegen/morvane", "platform/qt"],
    "ide/shell": ["ide/debug", "ide/editor", "codegen/quillet"],
    # Build-time tools.
    "tools": ["programmer/core"],
}
RECORDS = " records"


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
            interface.add(t["name"])
        sources = {s["path"] for s in detail.get("sources", []) if not s["path"].startswith("build/")}
        deps = {d["id"].split("::")[0] for d in detail.get("dependencies", [])}
        targets[t["name"]] = (sources, deps)
    links = build / INTERFACE_LINKS
    if not links.is_file():
        print(f"no links of the header-only libraries yet ({links}): configure {build} again")
        sys.exit(SKIPPED)
    for line in links.read_text().splitlines():
        name, _, deps = line.partition(":")
        if name in targets:
            words = set(re.findall(r"[\w.+-]+(?:::[\w.+-]+)?", deps))
            targets[name][1].update(w for w in words if w in targets)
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


def matches(key, parts):
    """The family a key binds when it starts the path's folders (None for a
    key without `*`), or False."""
    words = key.split("/")
    if len(words) > len(parts):
        return False
    family = None
    for w, p in zip(words, parts):
        if w == "*":
            family = p
        elif w != p:
            return False
    return family


def unit_of(path, header_only_owners):
    """(key, family) of the file's layer, or None where the table has no place."""
    parts = path.split("/")[:-1]
    best = None
    for key in LAYERS:
        if key.endswith(RECORDS):
            continue
        family = matches(key, parts)
        if family is False:
            continue
        # The longer key wins; at the same length the named folder beats `*`.
        rank = (len(key.split("/")), family is None)
        if best is None or rank > best[0]:
            best = (rank, key, family)
    if best is None:
        return None
    _, key, family = best
    if key + RECORDS in LAYERS and any(o.endswith("_records") for o in header_only_owners):
        key += RECORDS
    return key, family


def unit_name(unit):
    key, family = unit
    return key.replace("*", family) if family else key


def below(src, dst):
    """Whether unit dst lies below unit src in the table."""
    seen, todo = set(), [src]
    while todo:
        key, family = todo.pop()
        for dep in LAYERS[key]:
            # A dependency's `*` is the entry's own family, or any family.
            node = (dep, family if "*" in dep else None)
            if node in seen:
                continue
            seen.add(node)
            if dep == dst[0] and (node[1] is None or node[1] == dst[1]):
                return True
            todo.append(node)
    return False


def resolve(path, inc, quoted):
    """The project file an include names, relative to the root, or None."""
    bases = [path.parent, ROOT] if quoted else [ROOT]
    for base in bases:
        target = Path(os.path.normpath(base / inc))
        if target.is_file() and ROOT in target.parents:
            return target.relative_to(ROOT).as_posix()
    return None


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

    def unit(path):
        return unit_of(path, by_file.get(path, set()) & interface)

    ups, unplaced, unlinked = [], [], []
    files = [p for p in ROOT.rglob("*") if p.suffix in (".h", ".cpp") and not SKIP_DIRS & set(p.relative_to(ROOT).parts)]
    for p in sorted(files):
        rel = p.relative_to(ROOT).as_posix()
        if SCAFFOLD_DIRS & set(p.relative_to(ROOT).parts):
            continue
        mine = owners(rel)
        for quoted, angled in INCLUDE.findall(p.read_text(errors="replace")):
            inc = resolve(p, quoted or angled, bool(quoted))
            if inc is None or os.path.dirname(inc) == os.path.dirname(rel) and unit(inc) == unit(rel):
                continue
            written = quoted or angled
            src, dst = unit(rel), unit(inc)
            if src is None or dst is None:
                unplaced.append(f"{rel}: {written}: {rel if src is None else inc} has no place in the layer table")
            elif src != dst and not below(src, dst):
                ups.append(f"{rel}: {written} runs back up: {unit_name(dst)} is not below {unit_name(src)}")
            if os.path.dirname(inc) == os.path.dirname(rel):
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
                unlinked.append(f"{rel}: {written} ({', '.join(sorted(theirs))}) not linked by {', '.join(lacking)}")
    for f in ups + unplaced + unlinked:
        print(f)
    print(f"{len(ups)} include(s) running back up, {len(unplaced)} from or into a folder outside the layer table, "
          f"{len(unlinked)} between folders without a declared link")
    return 1 if ups or unplaced or unlinked else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks every include between folders and every link between targets: each
runs down the layers, and an include's link is declared in CMake.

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
(include_links/links.txt).

Declared links: each link a target declares (`target_link_libraries`, as the
configure lists them in include_links/links.txt, an alias standing for the
target it names) must run down the same table, from the unit of the target's
folder to the unit of the linked target's. A program's unit is "<folder>
program" where the table has one: the programs compose the simulator, which no
library of theirs links. The file API's backtraces give the CMake line of each
link; for a link that closes a loop, which the file API leaves out, the
`target_link_libraries` call that names it.

Includes are resolved as the compiler does: first beside the including file
(so "../ui/x.h" counts), then from the project's root. Tests, test helpers,
fuzz targets and benches, and the targets made of them, are left out.
Reads CMake's file API of a configured build folder (default build/dev),
wherever it lies: what lies in a build folder is no project file. Prints each
fault and exits 1 if any, 77 (skipped) before CMake has answered the query.

A file's owners: the targets that list it; else those that list the .cpp of the
same name beside it; else those with sources in its folder; else those of the
nearest folder above that has any.
"""
import functools
import json
import os
import re
import sys
from collections import defaultdict
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# A target's or an alias's name, as a link list writes it.
NAME = re.compile(r"[\w.+-]+(?:::[\w.+-]+)*")
INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)', re.M)
SKIP_DIRS = {"build", ".git"}
SKIPPED = 77
# Test scaffolding and benches link what their own targets need; the check
# holds the product's code.
SCAFFOLD_DIRS = {"tests", "testing", "fuzz", "bench"}
DECLARED_LINKS = "include_links/links.txt"

# The layers: each unit names the units directly below it, and may include
# those and everything below them. A file's unit is the longest key that
# starts its path. `*` stands for one burner family's folder, the same one on
# both sides of an entry; where only the dependency has it, any family's.
# "<family folder> records" is the family's header-only records library
# (vx_<family>_records), which sits below the burn files although it lives in
# the family's folder; "<folder> program" is the program made in the folder,
# over its libraries and the simulator it composes.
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
    # The programs: each composes the simulated hardware its user may choose.
    "programmer/ui program": ["programmer/ui", "sim/programmer"],
    "ide/shell program": ["ide/shell", "sim/emulator"],
    # Build-time tools.
    "tools": ["programmer/core"],
}
RECORDS = " records"
PROGRAM = " program"


class Target:
    """What the configure says of one target."""

    def __init__(self, kind, folder, sources, deps, where, made, cmake_files):
        self.kind = kind                # CMake's type: STATIC_LIBRARY, EXECUTABLE, ...
        self.folder = folder            # of the CMakeLists.txt that makes it
        self.sources = sources
        self.deps = deps                # everything it links, through what it links
        self.where = where              # a dependency -> the CMake line that brought it
        self.made = made                # the CMake line that makes it
        self.cmake_files = cmake_files  # the CMakeLists.txt that speak of it
        self.declared = set()           # the targets its own links name
        self.written = defaultdict(set)  # a declared target -> the names its links give it


def cmake_line(graph, node):
    """The line of a CMakeLists.txt in a backtrace: a helper's own line
    (cmake/*.cmake) gives way to the line that called it."""
    while node is not None:
        entry = graph["nodes"][node]
        path = graph["files"][entry["file"]]
        if path.endswith("CMakeLists.txt") and "line" in entry:
            return f"{path}:{entry['line']}"
        node = entry.get("parent")
    return None


def link_line(name, written, files):
    """Where a CMakeLists.txt links to `name` one of the names `written`: the
    file API gives no dependency, and so no line, for a link that closes a
    loop."""
    call = re.compile(r"target_link_libraries\(\s*" + re.escape(name) + r"\s([^)]*)\)")
    for path in files:
        if not (ROOT / path).is_file():
            continue
        text = (ROOT / path).read_text(errors="replace")
        for m in call.finditer(text):
            if written & set(NAME.findall(m.group(1))):
                return f"{path}:{text.count(chr(10), 0, m.start()) + 1}"
    return None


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
    codemodel = json.loads((reply / model["jsonFile"]).read_text())
    config = codemodel["configurations"][0]
    folders = [d["source"] for d in config["directories"]]
    # Whatever lies in the build folder the build made, wherever the folder
    # lies (in the tree, beside it, or around it): a source there is no
    # project file.
    source, made = (os.path.join(codemodel["paths"][p], "") for p in ("source", "build"))

    def project_file(path):
        path = os.path.normpath(os.path.join(source, path))
        return not path.startswith(made) or len(source) > len(made) and path.startswith(source)

    targets = {}
    for t in config["targets"]:
        detail = json.loads((reply / t["jsonFile"]).read_text())
        sources = {s["path"] for s in detail.get("sources", []) if project_file(s["path"])}
        graph = detail.get("backtraceGraph", {"nodes": [], "files": []})
        deps, where = set(), {}
        for d in detail.get("dependencies", []):
            name = d["id"].split("::")[0]
            deps.add(name)
            where[name] = cmake_line(graph, d.get("backtrace"))
        folder = folders[t["directoryIndex"]]
        targets[t["name"]] = Target(detail["type"], "" if folder == "." else folder, sources, deps, where,
                                    cmake_line(graph, detail.get("backtrace")),
                                    [f for f in graph["files"] if f.endswith("CMakeLists.txt")])
    links = build / DECLARED_LINKS
    if not links.is_file():
        print(f"no declared links yet ({links}): configure {build} again")
        sys.exit(SKIPPED)
    # "<target> <type>: <its links>", and "<alias> ALIAS: <target>" for each
    # alias a link names.
    aliases, lists = {}, []
    for line in links.read_text().splitlines():
        name, _, rest = line.partition(" ")
        kind, _, declared = rest.partition(":")
        if kind == "ALIAS":
            aliases[name] = declared.strip()
        elif name in targets:
            lists.append((name, declared))
    for name, declared in lists:
        target = targets[name]
        for written in set(NAME.findall(declared)):
            dep = aliases.get(written, written)
            if dep in targets and dep != name:
                target.declared.add(dep)
                target.written[dep].add(written)
        # The file API names no dependency of a header-only library, and
        # for the targets of a loop it gives a chain in build order instead
        # of their links.
        target.deps |= target.declared
    return targets


def closure(targets, name, memo={}):
    if name not in memo:
        seen, todo = set(), [name]
        while todo:
            n = todo.pop()
            for d in targets[n].deps if n in targets else ():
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
        if key.endswith(RECORDS) or key.endswith(PROGRAM):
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


def target_unit(name, target):
    """(key, family) of a target's layer, from the folder that makes it."""
    header_only = {name} if target.kind == "INTERFACE_LIBRARY" else set()
    unit = unit_of(target.folder + "/", header_only)
    if unit and target.kind == "EXECUTABLE" and unit[0] + PROGRAM in LAYERS:
        unit = (unit[0] + PROGRAM, unit[1])
    return unit


def scaffold(target):
    """A test, test helper, fuzz target or bench, by where it and its sources lie."""
    if SCAFFOLD_DIRS & set(target.folder.split("/")):
        return True
    return bool(target.sources) and all(SCAFFOLD_DIRS & set(s.split("/")) for s in target.sources)


def check_declared_links(targets):
    """The declared links that run back up, and those from or into a folder
    the table does not place."""
    ups, unplaced = [], []
    for name, target in sorted(targets.items()):
        if target.kind == "UTILITY" or scaffold(target):
            continue
        src = target_unit(name, target)
        for dep in sorted(target.declared):
            if targets[dep].kind == "UTILITY":
                continue
            dst = target_unit(dep, targets[dep])
            if src is not None and dst is not None and (src == dst or below(src, dst)):
                continue
            where = (target.where.get(dep) or link_line(name, target.written[dep], target.cmake_files)
                     or target.made or f"{target.folder}/CMakeLists.txt")
            if src is None or dst is None:
                unplaced.append(f"{where}: {name} links {dep}: {name if src is None else dep} "
                                f"has no place in the layer table")
            else:
                ups.append(f"{where}: {name} links {dep}, which runs back up: "
                           f"{unit_name(dst)} is not below {unit_name(src)}")
    return ups, unplaced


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


def project_files():
    """The .h and .cpp files of the tree, build folders (wherever they lie:
    those holding a CMakeCache.txt) and git's own left out."""
    found = []
    for folder, subs, names in os.walk(ROOT):
        subs[:] = [d for d in subs if d not in SKIP_DIRS and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))]
        found += [Path(folder, n) for n in names if n.endswith((".h", ".cpp"))]
    return sorted(found)


def main():
    build = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build/dev"
    targets = load_codemodel(build)
    interface = {name for name, t in targets.items() if t.kind == "INTERFACE_LIBRARY"}
    by_file = defaultdict(set)
    by_dir = defaultdict(set)
    for name, target in targets.items():
        for s in target.sources:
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

    @functools.lru_cache(maxsize=None)
    def unit(path):
        return unit_of(path, by_file.get(path, set()) & interface)

    ups, unplaced, unlinked = [], [], []
    for p in project_files():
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
    link_ups, link_unplaced = check_declared_links(targets)
    faults = ups + unplaced + unlinked + link_ups + link_unplaced
    for f in faults:
        print(f)
    print(f"{len(ups)} include(s) running back up, {len(unplaced)} from or into a folder outside the layer table, "
          f"{len(unlinked)} between folders without a declared link; {len(link_ups)} link(s) between targets "
          f"running back up, {len(link_unplaced)} from or into a folder outside the layer table")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The link check on includes and links planted in a copy of the sources: each
plant must fail the check with its own line, and the copy without plants passes.

For the includes, the copy holds the project's .h and .cpp files at their
places, so the targets of the configured build folder (argument 1) own them as
they own the tree's. The links are planted in the CMakeLists.txt of a whole
copy of the tree, which CMake (argument 2, with the generator of argument 3)
configures in a folder outside the copy, so that the check reads them from the
configure's own lists and must name the plants and nothing else wherever the
build folder lies. Exits 77 (skipped) where the check cannot run yet.
"""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
SKIPPED = 77

# (what is planted, file, text added to it, line the check must print)
CASES = [
    ("an include that runs back up",
     "programmer/core/planted.h", '#include "programmer/ui/programmer_dlg.h"\n',
     "programmer/core/planted.h: programmer/ui/programmer_dlg.h runs back up: "
     "programmer/ui is not below programmer/core"),
    ("a relative include that runs back up",
     "programmer/burners/flash/planted.cpp", '#include "../../settings/hex_entry.h"\n',
     "programmer/burners/flash/planted.cpp: ../../settings/hex_entry.h runs back up: "
     "programmer/settings is not below programmer/burners/flash"),
    ("a family's burner including another's",
     "programmer/burners/arm/planted.h", '#include "programmer/burners/otp/otp_burner.h"\n',
     "programmer/burners/arm/planted.h: programmer/burners/otp/otp_burner.h runs back up: "
     "programmer/burners/otp is not below programmer/burners/arm"),
    ("a header-only library's header including its family's burner",
     "programmer/burners/otp/otp_records.h", '#include "programmer/burners/otp/otp_burner.h"\n',
     "programmer/burners/otp/otp_records.h: programmer/burners/otp/otp_burner.h runs back up: "
     "programmer/burners/otp is not below programmer/burners/otp records"),
    ("a header-only library's header including what it does not link",
     "codegen/lumaro/lumaro.h", '#include "programmer/burnfiles/otp_burn_records.h"\n',
     "codegen/lumaro/lumaro.h: programmer/burnfiles/otp_burn_records.h (vx_burn_files) "
     "not linked by lumaro_entry"),
    ("a relative include without a link",
     "codegen/morvane/planted.cpp", '#include "../../programmer/core/ini_file.h"\n',
     "codegen/morvane/planted.cpp: ../../programmer/core/ini_file.h (vx_core) not linked by Morvane"),
    ("an include from a folder the layers do not place",
     "newtop/planted.h", '#include "platform/paths.h"\n',
     "newtop/planted.h: platform/paths.h: newtop/planted.h has no place in the layer table"),
]


# (what is planted, CMakeLists.txt, text added at its end, line the check must
# print with "{line}" standing for the number of the text's last line)
LINK_CASES = [
    ("a link that runs back up",
     "programmer/core/CMakeLists.txt", "target_link_libraries(vx_core PUBLIC vx_flash_burner)\n",
     "programmer/core/CMakeLists.txt:{line}: vx_core links vx_flash_burner, which runs back up: "
     "programmer/burners/flash is not below programmer/core"),
    ("a family's burner linking another's",
     "programmer/burners/arm/CMakeLists.txt", "target_link_libraries(vx_arm_burner PRIVATE vx_otp_burner)\n",
     "programmer/burners/arm/CMakeLists.txt:{line}: vx_arm_burner links vx_otp_burner, which runs back up: "
     "programmer/burners/otp is not below programmer/burners/arm"),
    ("the window's library linking the simulator its program composes",
     "programmer/ui/CMakeLists.txt", "target_link_libraries(vx_ui PRIVATE sim_programmer_choice)\n",
     "programmer/ui/CMakeLists.txt:{line}: vx_ui links sim_programmer_choice, which runs back up: "
     "sim/programmer is not below programmer/ui"),
    ("a link through an alias of a library beside it",
     "emulink/CMakeLists.txt", "target_link_libraries(emulink_core PRIVATE Quenlor::GUI)\n",
     "emulink/CMakeLists.txt:{line}: emulink_core links GUI, which runs back up: gui is not below emulink"),
    ("a link through an alias of a library above it",
     "standins/ombrel/CMakeLists.txt", "target_link_libraries(ombrel PRIVATE Quenlor::GUI)\n",
     "standins/ombrel/CMakeLists.txt:{line}: ombrel links GUI, which runs back up: gui is not below standins/ombrel"),
    ("a link through an alias named unlike its target",
     "sim/control/CMakeLists.txt",
     "add_library(Planted::UiServices ALIAS quenlor_platform_qt)\n"
     "target_link_libraries(sim_control PRIVATE Planted::UiServices)\n",
     "sim/control/CMakeLists.txt:{line}: sim_control links quenlor_platform_qt, which runs back up: "
     "platform/qt is not below sim/control"),
    ("a link that closes a loop",
     "ide/model/CMakeLists.txt", "target_link_libraries(ide_model PRIVATE ide_shell)\n",
     "ide/model/CMakeLists.txt:{line}: ide_model links ide_shell, which runs back up: ide/shell is not below ide/model"),
]


def copy_sources(to):
    for p in ROOT.rglob("*"):
        rel = p.relative_to(ROOT)
        if p.suffix in (".h", ".cpp") and not {"build", ".git"} & set(rel.parts):
            (to / rel).parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(p, to / rel)
    (to / "scripts").mkdir(exist_ok=True)
    shutil.copyfile(ROOT / "scripts/check_links.py", to / "scripts/check_links.py")


def copy_tree(to):
    """The whole tree but its build folders and its git link."""
    shutil.copytree(ROOT, to, ignore=lambda folder, names: {"build", ".git"} & set(names)
                    if Path(folder) == ROOT else set())


def plant_links(tmp, cmake, generator):
    """Plants every link case in one whole copy of the tree and starts CMake on
    it, in a folder outside the copy. Returns the configure, the copy, its
    build folder and the lines the check must print."""
    tree, build = tmp / "tree", tmp / "elsewhere"
    copy_tree(tree)
    expected = []
    for what, file, text, line in LINK_CASES:
        path = tree / file
        before = path.read_text()
        if not before.endswith("\n"):
            before += "\n"
        path.write_text(before + text)
        expected.append((what, line.format(line=(before + text).count("\n"))))
    # CMake answers the file API's query only where it finds one at its start.
    query = build / ".cmake/api/v1/query/codemodel-v2"
    query.parent.mkdir(parents=True)
    query.touch()
    with (tmp / "configure.log").open("w") as log:
        configure = subprocess.Popen([cmake, "-S", str(tree), "-B", str(build), "-G", generator,
                                      "-DQUENLOR_TESTS=ON", "-DCMAKE_BUILD_TYPE=Debug"],
                                     stdout=log, stderr=subprocess.STDOUT)
    return configure, tree, build, expected


def planted_links(tmp, configure, tree, build, expected):
    """Faults of the link cases: the check must name each plant and nothing
    else."""
    if configure.wait() != 0:
        return [f"the copy with planted links does not configure:\n{(tmp / 'configure.log').read_text()}"]
    faults = []
    rc, out = check(tree, build)
    printed = out.splitlines()[:-1]
    for what, line in expected:
        if rc != 1 or line not in printed:
            faults.append(f"{what}: exit {rc}, wanted 1 and the line\n  {line}\ngot:\n{out}")
    false = sorted(set(printed) - {line for _, line in expected})
    if false:
        faults.append("the copy with planted links fails the check on lines of no plant:\n  " + "\n  ".join(false))
    return faults


def planted_includes(tree, build):
    """Faults of the include cases, all planted at once in the copy of the
    sources: each plant's line names its own file."""
    for what, file, text, expected in CASES:
        path = tree / file
        before = path.read_text() if path.exists() else "#pragma once\n"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(before + text)
    rc, out = check(tree, build)
    return [f"{what}: exit {rc}, wanted 1 and the line\n  {expected}\ngot:\n{out}"
            for what, file, text, expected in CASES if rc != 1 or expected not in out.splitlines()]


def check(tree, build):
    run = subprocess.run([sys.executable, str(tree / "scripts/check_links.py"), str(build)],
                         capture_output=True, text=True)
    return run.returncode, run.stdout


def main():
    build = Path(sys.argv[1]).resolve()
    cmake, generator = sys.argv[2], sys.argv[3]
    faults = []
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        # The copy with planted links configures while the includes are judged.
        links = plant_links(tmp, cmake, generator)
        sources = tmp / "sources"
        copy_sources(sources)
        rc, out = check(sources, build)
        if rc == SKIPPED:
            links[0].kill()
            links[0].wait()
            print(out)
            return SKIPPED
        if rc != 0:
            faults.append(f"the copy without plants fails the check:\n{out}")
        faults += planted_includes(sources, build)
        faults += planted_links(tmp, *links)
    for f in faults:
        print(f)
    plants = len(CASES) + len(LINK_CASES)
    print(f"{len(faults)} fault(s)" if faults else f"each of the {plants} plants fails the check as it should")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

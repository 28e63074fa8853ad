#!/usr/bin/env python3
"""The include check on includes planted in a copy of the sources: each plant
must fail the check with its own line, and the copy without plants passes.

The copy holds the project's .h and .cpp files at their places, so the targets
of the configured build folder (argument 1) own them as they own the tree's.
Exits 77 (skipped) where the check cannot run yet.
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


def copy_sources(to):
    for p in ROOT.rglob("*"):
        rel = p.relative_to(ROOT)
        if p.suffix in (".h", ".cpp") and not {"build", ".git"} & set(rel.parts):
            (to / rel).parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(p, to / rel)
    (to / "scripts").mkdir(exist_ok=True)
    shutil.copyfile(ROOT / "scripts/check_links.py", to / "scripts/check_links.py")


def check(tree, build):
    run = subprocess.run([sys.executable, str(tree / "scripts/check_links.py"), str(build)],
                         capture_output=True, text=True)
    return run.returncode, run.stdout


def main():
    build = Path(sys.argv[1]).resolve()
    faults = []
    with tempfile.TemporaryDirectory() as tmp:
        tree = Path(tmp)
        copy_sources(tree)
        rc, out = check(tree, build)
        if rc == SKIPPED:
            print(out)
            return SKIPPED
        if rc != 0:
            faults.append(f"the copy without plants fails the check:\n{out}")
        for what, file, text, expected in CASES:
            path = tree / file
            before = path.read_text() if path.exists() else None
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text((before or "#pragma once\n") + text)
            rc, out = check(tree, build)
            if rc != 1 or expected not in out.splitlines():
                faults.append(f"{what}: exit {rc}, wanted 1 and the line\n  {expected}\ngot:\n{out}")
            if before is None:
                path.unlink()
            else:
                path.write_text(before)
    for f in faults:
        print(f)
    print(f"{len(faults)} fault(s)" if faults else f"each of the {len(CASES)} plants fails the check as it should")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

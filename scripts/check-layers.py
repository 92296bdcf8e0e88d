#!/usr/bin/env python3
"""Checks that each folder of src/ includes only the folders its layer may use.

Usage: check-layers.py [SOURCE_DIR]. Prints every offending #include and exits 1 when there is one.
"""
import pathlib
import re
import sys

# folder -> folders it may include (besides itself); the layers bottom up.
MAY_USE = {
    "base": set(),
    "queue": {"base"},
    "data": {"base"},
    "html": {"base"},
    "results": {"base", "data", "html", "queue"},
    "pool": {"base", "data", "html", "results", "queue"},
    "web": {"base", "data", "html", "results", "queue", "pool"},
    "demo": {"base", "data", "queue"},
    "app": {"base", "data", "html", "results", "queue", "pool", "web", "demo"},
    "console": {"base", "data", "html", "results", "queue", "pool", "web", "demo"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')
# Qt headers (<QWidget>, <QtCore/...>): only the operator window links Qt.
QT_INCLUDE = re.compile(r'^\s*#\s*include\s+<Q[A-Za-z]')
QT_FOLDERS = {"console"}


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".") / "src"
    faults = []
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    for folder in folders:
        if folder not in MAY_USE:
            faults.append(f"src/{folder}: a folder with no place in the layer table")
            continue
        allowed = MAY_USE[folder] | {folder}
        for path in sorted((src / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                if folder not in QT_FOLDERS and QT_INCLUDE.match(line):
                    faults.append(f"{path.relative_to(src.parent)}:{number}: {folder} may not include Qt")
                match = INCLUDE.match(line)
                if match and match.group(1) not in allowed:
                    faults.append(f"{path.relative_to(src.parent)}:{number}: {folder} may not include {match.group(1)}/")
    for fault in faults:
        print(fault)
    print(f"{len(folders)} folders checked, {len(faults)} offending includes")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

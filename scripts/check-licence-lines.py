#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when a source file of the repository lacks its SPDX licence line.

The line stands in the first three lines of every C++ source, script and
CMake file (after a script's #! line). Data, fixtures and prose carry none.
Run from anywhere: python3 scripts/check-licence-lines.py (exit 1 on a miss).
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LINE = "SPDX-License-Identifier: MIT"
NO_LICENCE_LINE = ("fuzz/corpus/", "fuzz/regressions/", "data/", "examples/samples/")


def needs_line(path):
    if path.startswith(NO_LICENCE_LINE):
        return False
    name = os.path.basename(path)
    return (name.endswith((".cpp", ".h", ".c", ".py", ".sh", ".cmake", ".cmake.in", ".pc.in"))
            or name == "CMakeLists.txt" or path == ".ci/run")


def main():
    files = subprocess.run(["git", "-C", ROOT, "ls-files"], capture_output=True, text=True)
    if files.returncode != 0:
        print("check-licence-lines: not a git checkout; nothing checked")
        return 0
    missing = []
    for path in files.stdout.split():
        if not needs_line(path) or not os.path.isfile(os.path.join(ROOT, path)):
            continue
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as handle:
            head = [handle.readline() for _ in range(3)]
        if not any(LINE in line for line in head):
            missing.append(path)
    for path in missing:
        print(f"{path}: no '{LINE}' line at the top")
    if missing:
        return 1
    print("check-licence-lines: every source file carries its licence line")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when a library source includes a header of a layer above its own.

The library's folders, lowest first. A file may include headers of its own
folder and of the folders listed below it; the public header "QorXmlObj.h"
is for the element layer and above. Tools, tests, benchmarks, fuzz targets
and examples stand outside the library and may include anything.
Run from anywhere: python3 scripts/check-layers.py (exit 1 on a violation).
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# folder -> the folders it may include besides itself
LAYERS = {
    "runtime": [],
    "platform/windows": [],
    "platform/codepages": ["runtime", "platform/windows"],
    "platform/errors": ["runtime", "platform/codepages", "platform/windows"],
    "platform/files": ["runtime", "platform/codepages", "platform/errors", "platform/windows"],
    "platform/process": ["runtime", "platform/windows"],
    "platform/memory": [],
    "engine": ["runtime", "platform"],
    "encoding": ["runtime", "platform", "engine"],
    "crypto": ["runtime", "platform"],
    "element": ["runtime", "platform", "engine", "encoding", "crypto", "interface"],
    "interface": ["runtime", "platform", "engine", "encoding", "crypto", "element"],
}
PUBLIC_HEADER_USERS = {"element", "interface"}
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path):
    """The longest LAYERS key that path lies in, or None."""
    best = None
    for folder in LAYERS:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def allowed(source_layer, target):
    if target == "QorXmlObj.h":
        return source_layer in PUBLIC_HEADER_USERS
    target_layer = layer_of(target)
    if target_layer is None:
        # A header beside the file ("block_cipher.h"), or one that is no
        # layer's: judged by the folder it resolves to.
        return False
    if target_layer == source_layer:
        return True
    return any(target_layer == folder or target_layer.startswith(folder + "/")
               for folder in LAYERS[source_layer])


def main():
    problems = []
    for folder in sorted(LAYERS):
        base = os.path.join(ROOT, folder)
        for directory, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, ROOT).replace(os.sep, "/")
                source_layer = layer_of(relative)
                with open(path, encoding="utf-8", errors="replace") as handle:
                    for number, line in enumerate(handle, 1):
                        match = INCLUDE.match(line)
                        if match and not allowed(source_layer, match.group(1)):
                            problems.append(f"{relative}:{number}: {source_layer} may not "
                                            f"include \"{match.group(1)}\"")
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-layers: {len(problems)} include(s) point up or sideways; "
              "docs/design.md lists what each layer may include", file=sys.stderr)
        return 1
    print("check-layers: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())

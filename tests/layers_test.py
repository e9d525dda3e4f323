#!/usr/bin/env python3
"""Checks that the program's layers only point down: no source file includes a
file of a layer above its own.

usage: layers_test.py SOURCE_DIR
"""
import os
import re
import sys

# From the bottom up; a file may include files of its own layer and those below.
LAYERS = ["core", "cif", "rules", "chain", "io", "front"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    top = path.split("/", 1)[0]
    if path == "main.cpp":
        return len(LAYERS)
    return LAYERS.index(top) if top in LAYERS else None


def main():
    root = sys.argv[1]
    files = ["main.cpp"]
    for layer in LAYERS:
        for name in sorted(os.listdir(os.path.join(root, layer))):
            if name.endswith((".h", ".cpp")):
                files.append(layer + "/" + name)
    upward = []
    for path in files:
        with open(os.path.join(root, path)) as f:
            for included in INCLUDE.findall(f.read()):
                target = layer_of(included)
                if target is None:
                    upward.append("%s includes %s, which is in no layer" % (path, included))
                elif target > layer_of(path):
                    upward.append("%s includes %s, a layer above it" % (path, included))
    for line in upward:
        print(line)
    print("%d files, %d includes that run up" % (len(files), len(upward)))
    return 1 if upward else 0


if __name__ == "__main__":
    sys.exit(main())

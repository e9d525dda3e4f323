#!/usr/bin/env python3
"""Builds a large multi-block CIF input from the real corpus files.

The corpus files are taken in sorted (bytewise) name order and repeated, whole,
until the output holds at least the asked size; 1 MB is 10**6 bytes. Every piece
starts on a fresh line: an LF is added after a file that does not end with one.
Whole files only, so the input never ends inside a block.

Usage: make_input.py SIZE_MB OUTPUT [CORPUS_DIR]
The corpus folder is CORPUS_DIR, else CIFSPLIT_CORPUS_DIR from the environment,
else ../shared/corpus beside the project. Prints the byte and line counts.
"""

import os
import sys


def corpus_pieces(corpus_dir):
    names = sorted(n for n in os.listdir(corpus_dir) if n.endswith(".cif"))
    if not names:
        sys.exit(f"make_input: no .cif files in {corpus_dir}")
    pieces = []
    for name in names:
        with open(os.path.join(corpus_dir, name), "rb") as f:
            data = f.read()
        if data and not data.endswith(b"\n"):
            data += b"\n"
        pieces.append(data)
    return pieces


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    target = int(float(sys.argv[1]) * 1_000_000)
    out_path = sys.argv[2]
    here = os.path.dirname(os.path.abspath(__file__))
    corpus_dir = (sys.argv[3] if len(sys.argv) == 4 else
                  os.environ.get("CIFSPLIT_CORPUS_DIR", os.path.join(here, "..", "..", "shared", "corpus")))
    pieces = corpus_pieces(corpus_dir)
    one_pass = b"".join(pieces)
    pass_lines = one_pass.count(b"\n")

    # Written a whole pass at a time while a whole pass fits, then file by file.
    size = 0
    lines = 0
    with open(out_path + ".part", "wb") as out:
        while target - size >= len(one_pass):
            out.write(one_pass)
            size += len(one_pass)
            lines += pass_lines
        for piece in pieces:
            if size >= target:
                break
            out.write(piece)
            size += len(piece)
            lines += piece.count(b"\n")
        if size == 0:  # a size of 0 still gives one piece
            out.write(pieces[0])
            size += len(pieces[0])
            lines += pieces[0].count(b"\n")
    os.replace(out_path + ".part", out_path)
    print(f"{size} bytes {lines} lines")


if __name__ == "__main__":
    main()

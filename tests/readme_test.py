#!/usr/bin/env python3
"""Runs the README's examples as a new user would, and compares what they print.

usage: readme_test.py README PROGRAM

Exit 0 passed, 1 failed, 77 skipped (no pseudo-terminal).

Every line of an indented code block that begins with "$ " is a command; the
lines after it, up to the next command or the block's end, are what it prints.
The commands run in order, each in bash, in one fresh folder that holds a copy
of examples/ and build/cifsplit, with standard output and error on one
terminal of 80 columns, as they are in the reader's. A tab that a command
prints may be shown in the README as blanks that align the columns.
"""
import fcntl
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import termios

PROMPT = "$ "
SKIP = 77


def examples(readme):
    """The (command, lines shown after it) pairs of the README, in order."""
    pairs = []
    current = None  # the command whose output the block's lines are
    for line in readme.splitlines():
        if not line.startswith("    "):
            current = None
            continue
        text = line[4:]
        if text.startswith(PROMPT):
            current = (text[len(PROMPT):], [])
            pairs.append(current)
        elif current is not None:
            current[1].append(text)
    return pairs


def run_on_terminal(command, folder):
    """What the command prints to a terminal of 80 columns, and its status."""
    main, side = os.openpty()
    fcntl.ioctl(side, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    env = dict(os.environ, LC_ALL="C", COLUMNS="80", TERM="dumb")
    env.pop("LS_COLORS", None)
    proc = subprocess.Popen(["bash", "--norc", "--noprofile", "-c", command], cwd=folder, env=env,
                            stdin=subprocess.DEVNULL, stdout=side, stderr=side, close_fds=True)
    os.close(side)
    out = b""
    while True:
        try:
            chunk = os.read(main, 65536)
        except OSError:  # the terminal is gone once the command ends
            break
        if not chunk:
            break
        out += chunk
    os.close(main)
    status = proc.wait()
    return out.decode("utf-8", "replace").replace("\r\n", "\n"), status


def matches(shown, printed):
    """Whether a README line shows a printed line: tabs may be shown as blanks."""
    pattern = "[ \t]+".join(re.escape(part) for part in printed.split("\t"))
    return re.fullmatch(pattern, shown) is not None


def main():
    readme_path, program = sys.argv[1], sys.argv[2]
    with open(readme_path, encoding="utf-8") as f:
        pairs = examples(f.read())
    if not pairs:
        print("no examples found in %s" % readme_path)
        return 1
    try:
        for fd in os.openpty():
            os.close(fd)
    except OSError as error:
        print("no pseudo-terminal (%s): skipped" % error.strerror)
        return SKIP
    source = os.path.dirname(os.path.abspath(readme_path))
    failures = 0
    with tempfile.TemporaryDirectory(prefix="readme-") as folder:
        shutil.copytree(os.path.join(source, "examples"), os.path.join(folder, "examples"))
        os.mkdir(os.path.join(folder, "build"))
        shutil.copy(program, os.path.join(folder, "build", "cifsplit"))
        for command, expected in pairs:
            printed, status = run_on_terminal(command, folder)
            lines = printed.splitlines()
            same = len(lines) == len(expected) and all(matches(e, p) for e, p in zip(expected, lines))
            if not same:
                failures += 1
                print("FAILED: $ %s (status %d)" % (command, status))
                print("  the README shows:")
                for line in expected:
                    print("    " + line)
                print("  it printed:")
                for line in lines:
                    print("    " + line.replace("\t", "\\t"))
    print("%d of %d README commands printed what the README shows" % (len(pairs) - failures, len(pairs)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

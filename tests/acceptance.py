#!/usr/bin/env python3
"""Runs the acceptance cases against the built program; skips when they are absent.

usage: acceptance.py RUNNER PROGRAM
"""
import os
import subprocess
import sys

# Cases known to read the program's behaviour differently, with the reason.
EXPECTED_FAILURES = {}

SKIP = 77


def main():
    runner, program = sys.argv[1], sys.argv[2]
    if not os.path.isfile(runner):
        print("acceptance cases not found at %s: skipped" % runner)
        return SKIP
    cases = sorted(os.listdir(os.path.join(os.path.dirname(runner), "cases")))
    proc = subprocess.run([sys.executable, runner, program] + cases,
                          stdout=subprocess.PIPE, text=True)
    print(proc.stdout, end="")
    failed = {line.split(":", 1)[0] for line in proc.stdout.splitlines()
              if ":" in line and line.split(":", 1)[0] in cases}
    unexpected = failed - set(EXPECTED_FAILURES)
    fixed = set(EXPECTED_FAILURES) - failed
    for name in sorted(unexpected):
        print("FAILED: %s" % name)
    for name in sorted(fixed):
        print("now passes, drop it from EXPECTED_FAILURES: %s" % name)
    return 1 if unexpected or fixed else 0


if __name__ == "__main__":
    sys.exit(main())

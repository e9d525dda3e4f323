#!/usr/bin/env python3
"""Tells how many tests a ctest run skipped, and why, from its JUnit file.

usage: skipped_tests.py JUNIT_FILE

A GoogleTest test gives the message of its GTEST_SKIP; a script that exits
with 77 gives the last line it printed.
"""
import sys
import xml.etree.ElementTree as ElementTree


def reason(output):
    lines = [line.strip() for line in (output or "").splitlines()]
    for i, line in enumerate(lines):
        # GoogleTest: "file.cpp:98: Skipped", the message, "[  SKIPPED ] ...".
        if line.endswith(": Skipped"):
            message = []
            for after in lines[i + 1:]:
                if after.startswith("[  SKIPPED ]"):
                    break
                if after:
                    message.append(after)
            return " ".join(message) or "no reason given"
    said = [line for line in lines if line]
    return said[-1] if said else "no reason given"


def main():
    root = ElementTree.parse(sys.argv[1]).getroot()
    skipped = [(case.get("name"), reason(case.findtext("system-out")))
               for case in root.iter("testcase") if case.find("skipped") is not None]
    print()
    print("%d test%s skipped%s" % (len(skipped), "" if len(skipped) == 1 else "s", ":" if skipped else ""))
    for name, why in sorted(skipped):
        # A parameterised test's name ends with its parameter, after "  # ".
        print("  %s: %s" % (name.split("  # ")[0], why))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The command line's default form and --classic write the same files but for
their first line and their inserted lines: for every acceptance case whose
answers can be said as options and whose numbers fit in 7 columns, the two runs
give the same status, standard error and file names; each file's first line is
data_N against "data_" and N in 7 columns, its inserted lines as given against
padded or cut to 80 columns, and every other line is the same.

usage: command_line_forms.py CASES_DIR PROGRAM
Exit 0 passed, 1 failed, 77 skipped (no cases).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from command_line_equivalence import SKIP, option_cases, run  # noqa: E402

TOO_WIDE = b"does not fit in 7 columns"


def made(files, before):
    """The files a run made: those that were not there before it."""
    return {name: data for name, data in files.items() if name not in before}


def differences(classic, default, inserted, before):
    """What differs beyond the two forms' own lines, as a list of words."""
    c_status, _, c_err, c_files = classic
    d_status, _, d_err, d_files = default
    c_files, d_files = made(c_files, before), made(d_files, before)
    found = []
    if c_status != d_status:
        found.append("status %d, the default's %d" % (c_status, d_status))
    if c_err != d_err:
        found.append("standard error %r, the default's %r" % (c_err, d_err))
    if sorted(c_files) != sorted(d_files):
        found.append("files %s, the default's %s" % (sorted(c_files), sorted(d_files)))
        return found
    for name in sorted(c_files):
        c_lines = c_files[name].split(b"\n")
        d_lines = d_files[name].split(b"\n")
        number = os.path.basename(name)[:-len(".cif")].encode()
        if c_lines[0] != b"data_" + number.rjust(7) or d_lines[0] != b"data_" + number:
            found.append("%s: first lines %r and %r" % (name, c_lines[0], d_lines[0]))
        for i, given in enumerate(inserted, start=1):
            if d_lines[i:i + 1] != [given] or c_lines[i:i + 1] != [given.ljust(80)[:80]]:
                found.append("%s: inserted line %d" % (name, i))
        rest = 1 + len(inserted)
        if c_lines[rest:] != d_lines[rest:]:
            found.append("%s: the lines after the inserted ones" % name)
    return found


def main():
    cases_dir, program = sys.argv[1], os.path.abspath(sys.argv[2])
    if not os.path.isdir(cases_dir):
        print("acceptance cases not found at %s: skipped" % cases_dir)
        return SKIP
    compared = failed = 0
    for name, case, _, (options, count) in option_cases(cases_dir):
        assert options[0] == b"--classic"
        inserted = [o[len(b"--insert="):] for o in options if o.startswith(b"--insert=")]
        assert len(inserted) == count
        classic = run(program, case, options, b"")
        if TOO_WIDE in classic[2]:
            continue  # a number past 7 columns: only the default form takes it
        default = run(program, case, options[1:], b"")
        compared += 1
        before = set()
        for root, _, names in os.walk(os.path.join(case, "files")):
            before.update(os.path.relpath(os.path.join(root, n), os.path.join(case, "files")) for n in names)
        found = differences(classic, default, inserted, before)
        if found:
            failed += 1
            print("%s: %s" % (name, "; ".join(found)))
    print("%d cases in both forms, %d differ beyond the header and inserted lines" % (compared, failed))
    return 1 if failed or compared == 0 else 0


if __name__ == "__main__":
    sys.exit(main())

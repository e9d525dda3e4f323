#!/usr/bin/env python3
"""The command line with --classic runs exactly as the dialogue does: for every
acceptance case whose answers can be said as options, the run with options
leaves the same files, exit status and standard error as the run with the
answers piped in; standard output differs by the prompts alone. A number the dialogue refuses is a
usage error on the command line, in words of its own: those cases are not said
as options.

usage: command_line_equivalence.py CASES_DIR PROGRAM
Exit 0 passed, 1 failed, 77 skipped (no cases).
"""
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
PROMPTS = (" Enter name of multiple CIF (no extension) :"
           " Enter number of first output cif files) :"
           " Enter number of lines to add after data_ :")


def number(text):
    """The dialogue's reading of a number, or None when it is none."""
    text = text.strip(" ")
    if not text:
        return 0
    digits = text[1:] if text[0] in "+-" else text
    if not digits or not digits.isdigit() or not digits.isascii():
        return None
    value = int(text)
    return value if -2**31 <= value < 2**31 else None


def as_options(stdin):
    """The command line that says the same as these answers, or None."""
    answers = stdin.split(b"\n")
    if answers and answers[-1] == b"":
        answers.pop()  # the line end of the last answer
    answers = [a[:-1] if a.endswith(b"\r") else a for a in answers]
    if len(answers) < 3 or any(b"\0" in a for a in answers):
        return None
    name, first, count = (a.decode("latin-1") for a in answers[:3])
    stripped = name.rstrip(" ")
    if not stripped.strip(" ") or stripped == "0" or len(stripped) > 36:
        return None  # stops at once, or too long: the dialogue's own answers
    first, count = number(first), number(count)
    if first is None or count is None:
        return None
    inserted = answers[3:3 + max(count, 0)]
    if len(inserted) < max(count, 0):
        return None  # the console ends inside the dialogue
    # Bytes, as typed: the arguments reach the program unchanged.
    options = [b"--classic", b"--first=%d" % first]
    options += [b"--insert=" + line for line in inserted]
    return options + [b"--", name.strip(" ").encode("latin-1") + b".cif"], len(inserted)


def run(program, case, arguments, stdin):
    folder = tempfile.mkdtemp(prefix="cifsplit-equal-")
    try:
        files = os.path.join(case, "files")
        if os.path.isdir(files):
            shutil.copytree(files, folder, dirs_exist_ok=True)
        proc = subprocess.run([os.fsencode(program)] + arguments, cwd=folder, input=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        tree = {}
        for root, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(root, name)
                with open(path, "rb") as f:
                    tree[os.path.relpath(path, folder)] = f.read()
        return proc.returncode, proc.stdout, proc.stderr, tree
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def option_cases(cases_dir):
    """Each acceptance case whose answers can be said as options, in name order:
    its name, folder and standard input, and what as_options made of it."""
    for name in sorted(os.listdir(cases_dir)):
        case = os.path.join(cases_dir, name)
        with open(os.path.join(case, "stdin"), "rb") as f:
            stdin = f.read()
        said = as_options(stdin)
        if said is not None:
            yield name, case, stdin, said


def main():
    cases_dir, program = sys.argv[1], os.path.abspath(sys.argv[2])
    if not os.path.isdir(cases_dir):
        print("acceptance cases not found at %s: skipped" % cases_dir)
        return SKIP
    compared = failed = 0
    for name, case, stdin, (options, inserted) in option_cases(cases_dir):
        compared += 1
        d_status, d_out, d_err, d_files = run(program, case, [], stdin)
        c_status, c_out, c_err, c_files = run(program, case, options, b"")
        prompts = (PROMPTS + "".join(" Enter lines%12d\n" % i for i in range(1, inserted + 1))).encode()
        differences = []
        if c_files != d_files:
            differences.append("files")
        if c_status != d_status:
            differences.append("status %d, the dialogue's %d" % (c_status, d_status))
        if c_err != d_err:
            differences.append("standard error %r, the dialogue's %r" % (c_err, d_err))
        if not d_out.startswith(prompts) or d_out[len(prompts):] != c_out:
            differences.append("standard output %r, the dialogue's %r" % (c_out, d_out))
        if differences:
            failed += 1
            print("%s (%s): %s" % (name, b" ".join(options).decode("latin-1"), "; ".join(differences)))
    print("%d cases said as options, %d differ" % (compared, failed))
    return 1 if failed or compared == 0 else 0


if __name__ == "__main__":
    sys.exit(main())

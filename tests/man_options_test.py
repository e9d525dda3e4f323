#!/usr/bin/env python3
"""Every option that --help lists has an entry in the man page's OPTIONS, with
the same names and the same argument: `-n, --first=N` there is `-n N, --first=N`.

Usage: man_options_test.py PROGRAM MAN_PAGE
"""

import re
import subprocess
import sys


def help_options(program):
    """(names, argument) of each option line of --help, the argument '' for none."""
    text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    options = []
    for line in text.splitlines():
        if not re.match(r"  +-", line):
            continue
        tag = []
        for word in line.split():
            if not word.startswith("-"):
                break
            tag.append(word.rstrip(","))
        names = tuple(word.split("=")[0] for word in tag)
        argument = next((word.split("=", 1)[1] for word in tag if "=" in word), "")
        options.append((names, argument, ", ".join(tag)))
    return options


def roff_text(line):
    """The text a font macro line (.B, .BI, .BR ...) shows."""
    macro, _, rest = line.partition(" ")
    words = re.findall(r'"([^"]*)"|(\S+)', rest)
    words = [quoted or plain for quoted, plain in words]
    # .B and .I join their words with blanks; the alternating forms without.
    text = (" " if macro in (".B", ".I") else "").join(words)
    text = re.sub(r"\\f[BIRP]", "", text)
    return text.replace("\\-", "-").replace("\\&", "")


def man_options(path):
    """The tag of each .TP entry in OPTIONS, as shown, split at ', '."""
    lines = open(path, encoding="utf-8").read().splitlines()
    start = lines.index(".SH OPTIONS")
    end = next(i for i in range(start + 1, len(lines)) if lines[i].startswith(".SH "))
    tags = []
    for i in range(start, end):
        if lines[i] == ".TP":
            tags.append(roff_text(lines[i + 1]).split(", "))
    return tags


def man_form(names, argument):
    """The entry the man page gives an option of --help."""
    form = []
    for name in names:
        if not argument:
            form.append(name)
        elif name.startswith("--"):
            form.append(name + "=" + argument)
        else:
            form.append(name + " " + argument)
    return form


def main():
    program, man_page = sys.argv[1:3]
    listed = help_options(program)
    entries = man_options(man_page)
    if len(listed) < 10:
        print(f"--help lists only {len(listed)} options: the test reads it wrong")
        return 1
    missing = []
    for names, argument, shown in listed:
        expected = man_form(names, argument)
        if expected not in entries:
            missing.append(f"{shown}: no OPTIONS entry '{', '.join(expected)}' in {man_page}")
    for line in missing:
        print(line)
    print(f"{len(listed)} options of --help, {len(missing)} not in the man page")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())

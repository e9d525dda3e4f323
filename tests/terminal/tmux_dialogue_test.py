#!/usr/bin/env python3
"""Runs the program in a real terminal (a detached tmux pane), types the answers
with send-keys and reads the screen with capture-pane.

usage: tmux_dialogue_test.py PROGRAM
Exit 0 passed, 1 failed, 77 skipped (no tmux).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
NAME_PROMPT = " Enter name of multiple CIF (no extension) :"
FIRST_PROMPT = " Enter number of first output cif files) :"
COUNT_PROMPT = " Enter number of lines to add after data_ :"

INPUT = """data_first
_audit_creation_method 'by hand'
_journal_name_full 'Made-up Letters'
_chemical_formula_sum 'C H4'
_computing_structure_refinement 'by hand'
_cell_length_a 5.0
data_second
_chemical_formula_sum 'C2 H6'
_cell_angle_beta ?
"""
PAD = " " * 80


class Pane:
    """One tmux server of our own (its own socket), one window, one program run."""

    socket_folder = None  # set by main, removed with its sockets at the end
    count = 0

    def __init__(self, folder, command, width=100):
        # A fresh socket each time: a server just killed may still hold the last one.
        Pane.count += 1
        self.socket = os.path.join(Pane.socket_folder, str(Pane.count))
        # The shell prints the exit status and keeps the pane open to be read.
        shell = "%s; echo \"[exit $?]\"; sleep 600" % command
        self.tmux("new-session", "-d", "-x", str(width), "-y", "40", "-c", folder, shell)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null"] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              check=True, timeout=20).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p")

    def wait_for(self, text, timeout=10.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            shown = self.screen()
            if text in shown:
                return shown
            time.sleep(0.05)
        raise AssertionError("%r never appeared; the screen shows:\n%s" % (text, self.screen()))

    def answer(self, text):
        # -l: the answer is typed as it stands, not read as key names.
        if text:
            self.tmux("send-keys", "-l", text)
        self.tmux("send-keys", "Enter")

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def dialogue(pane, steps):
    """Waits for each prompt and types its answer; returns the final screen."""
    for prompt, reply in steps:
        pane.wait_for(prompt)
        pane.answer(reply)
    return pane.wait_for("[exit ")


def read(folder, name):
    with open(os.path.join(folder, name)) as f:
        return f.read()


def full_run(program, folder):
    pane = Pane(folder, program)
    try:
        screen = dialogue(pane, [
            (NAME_PROMPT, "m"),
            (FIRST_PROMPT, "7"),
            (COUNT_PROMPT, "2"),
            (" Enter lines           1", "# checked by hand"),
            (" Enter lines           2", "_journal_issue 3"),
        ])
    finally:
        pane.close()
    # No line break after a question: the answer is echoed on the prompt's line.
    for line in (NAME_PROMPT + "m", FIRST_PROMPT + "7", COUNT_PROMPT + "2",
                 " Enter lines           1", "# checked by hand",
                 " Enter lines           2", "_journal_issue 3", "[exit 0]"):
        assert line in screen.splitlines(), "no line %r on the screen:\n%s" % (line, screen)
    assert sorted(f for f in os.listdir(folder) if f != "m.cif") == ["7.cif", "8.cif"]
    inserted = ("# checked by hand" + PAD)[:80] + "\n" + ("_journal_issue 3" + PAD)[:80] + "\n"
    assert read(folder, "7.cif") == (
        "data_      7\n" + inserted +
        "_journal_name_full 'Made-up Letters'\n"
        "_chemical_formula_sum 'C H4'\n"
        "_cell_length_a 5.0\n"), read(folder, "7.cif")
    # The second block has no header of its own: it gets the first one's.
    assert read(folder, "8.cif") == (
        "data_      8\n" + inserted +
        "_journal_name_full 'Made-up Letters'\n"
        "_chemical_formula_sum 'C2 H6'\n"
        "_cell_angle_beta 90.\n"), read(folder, "8.cif")


def stop_at_first_question(program, folder):
    pane = Pane(folder, program)
    try:
        screen = dialogue(pane, [(NAME_PROMPT, "0")])
    finally:
        pane.close()
    assert "[exit 0]" in screen and FIRST_PROMPT not in screen, screen
    assert os.listdir(folder) == ["m.cif"]


def existing_output(program, folder):
    with open(os.path.join(folder, "1.cif"), "w") as f:
        f.write("kept\n")
    pane = Pane(folder, program)
    try:
        screen = dialogue(pane, [(NAME_PROMPT, "m"), (FIRST_PROMPT, ""), (COUNT_PROMPT, "")])
    finally:
        pane.close()
    # A blank first number means 0, so the second block's 1.cif is taken.
    assert "cifsplit: cannot create '1.cif': File exists" in screen, screen
    assert "[exit 1]" in screen, screen
    assert read(folder, "1.cif") == "kept\n"
    assert read(folder, "0.cif").startswith("data_      0\n")


def main():
    program = os.path.abspath(sys.argv[1])
    if shutil.which("tmux") is None:
        print("tmux is not installed: skipped")
        return SKIP
    failed = 0
    Pane.socket_folder = tempfile.mkdtemp(prefix="cifsplit-tmux-sockets-")
    for case in (full_run, stop_at_first_question, existing_output):
        folder = tempfile.mkdtemp(prefix="cifsplit-tmux-")
        try:
            with open(os.path.join(folder, "m.cif"), "w") as f:
                f.write(INPUT)
            case(program, folder)
            print("passed: %s" % case.__name__)
        except (AssertionError, subprocess.SubprocessError) as e:
            failed += 1
            print("FAILED: %s: %s" % (case.__name__, e))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    shutil.rmtree(Pane.socket_folder, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

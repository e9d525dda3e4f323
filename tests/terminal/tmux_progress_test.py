#!/usr/bin/env python3
"""The progress line in a real terminal (a detached tmux pane): a FIFO input
fed slowly keeps the run going past a second, and capture-pane reads the
screen as it goes and once it ends.

usage: tmux_progress_test.py PROGRAM
Exit 0 passed, 1 failed, 77 skipped (no tmux).
"""
import os
import re
import shutil
import signal
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_dialogue_test import COUNT_PROMPT, FIRST_PROMPT, NAME_PROMPT, Pane  # noqa: E402

SKIP = 77
LINE = re.compile(r"^cifsplit: (\d+) of (\d+) inputs?, (\d+) files? written, (\d+)\.(\d) MB read$")
BLOCKS = 30
# Each block padded with comment lines, so that the megabytes grow as it goes.
PADDING = ("#" + "x" * 78 + "\n") * 800


def block(i, bad=0):
    # Block `bad` repeats a tag, for the reader of --check to refuse its file.
    repeated = "_cell_length_a 6.0\n" if i == bad else ""
    return "data_b%d\n_chemical_formula_sum 'C%d'\n%s_cell_length_a 5.0\n%s" % (i, i, PADDING, repeated)


def regular(folder, name, i):
    with open(os.path.join(folder, name), "w") as f:
        f.write("data_r%d\n_chemical_formula_sum 'N%d'\n" % (i, i))


class SlowFifo(threading.Thread):
    """Writes BLOCKS blocks to a FIFO, one each `pause` seconds, once a reader opens it."""

    def __init__(self, path, pause=0.08, bad=0):
        super().__init__(daemon=True)
        os.mkfifo(path)
        self.path, self.pause, self.bad = path, pause, bad
        self.sent = 0

    def run(self):
        try:
            with open(self.path, "w") as f:
                for i in range(1, BLOCKS + 1):
                    f.write(block(i, self.bad))
                    f.flush()
                    self.sent += len(block(i, self.bad))
                    time.sleep(self.pause)
        except BrokenPipeError:
            pass  # a run that was stopped


def watch(pane, until="[exit ", timeout=20.0):
    """The screens seen until `until` shows; the last is the final one."""
    screens = []
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        screens.append(pane.screen())
        if until in screens[-1]:
            return screens
        time.sleep(0.04)
    raise AssertionError("%r never appeared; the screen shows:\n%s" % (until, screens[-1]))


def progress_rows(screens):
    """For each screen that shows the line, its (row, text); every such row checked whole."""
    seen = []
    for screen in screens:
        rows = [(n, row) for n, row in enumerate(screen.splitlines()) if "MB read" in row]
        assert len(rows) <= 1, "more than one progress line:\n%s" % screen
        seen += rows
    return seen


def shown_lines(screen):
    return [row for row in screen.splitlines() if row.strip()]


def run_in_pane(folder, command, width=100):
    return Pane(folder, command, width)


def shown_rewritten_and_cleared(program, folder):
    regular(folder, "a.cif", 1)
    regular(folder, "c.cif", 2)
    feed = SlowFifo(os.path.join(folder, "b.cif"))
    feed.start()
    pane = run_in_pane(folder, "%s a.cif b.cif c.cif --keep=_no_such_item" % program)
    try:
        screens = watch(pane)
    finally:
        pane.close()
    rows = progress_rows(screens)
    assert rows, "no progress line was shown:\n%s" % screens[-1]
    counts = []
    for n, row in rows:
        match = LINE.match(row)
        assert match, "not a progress line: %r" % row
        # In place: the first row, where the run began, each time.
        assert n == 0, "the line moved to row %d" % n
        counts.append(tuple(int(g) for g in match.groups()))
    # Rewritten as the run goes: the files and the megabytes grow.
    assert len(set(counts)) >= 2, "the line was never rewritten: %r" % counts
    assert all(c[0] == 1 and c[1] == 3 for c in counts), counts
    assert counts[-1][2] > counts[0][2] and counts[-1][3:] > counts[0][3:], counts
    total = 2 * len("data_r1\n_chemical_formula_sum 'N1'\n") + feed.sent
    assert all(c[3] * 10 + c[4] <= total // 100000 for c in counts), (counts, total)
    # Gone at the end: the screen holds the program's own line alone.
    assert shown_lines(screens[-1]) == ["cifsplit: --keep=_no_such_item matched nothing", "[exit 0]"], screens[-1]
    assert len([f for f in os.listdir(folder) if re.match(r"^\d+\.cif$", f)]) == BLOCKS + 2


def cleared_before_the_interrupt_report(program, folder):
    feed = SlowFifo(os.path.join(folder, "b.cif"))
    feed.start()
    pane = run_in_pane(folder, "%s b.cif" % program)
    try:
        watch(pane, until="MB read")
        # The program alone, by its id: the shell around it goes on to print the status.
        shell = pane.tmux("display-message", "-p", "#{pane_pid}").strip()
        with open("/proc/%s/task/%s/children" % (shell, shell)) as f:
            os.kill(int(f.read().split()[0]), signal.SIGINT)
        screens = watch(pane)
    finally:
        pane.close()
    lines = shown_lines(screens[-1])
    assert len(lines) == 2 and re.match(r"^cifsplit: interrupted; removed the unfinished '\d+\.cif'$", lines[0]) \
        and lines[1] == "[exit 130]", screens[-1]


def cleared_before_an_error(program, folder):
    with open(os.path.join(folder, "20.cif"), "w") as f:
        f.write("kept\n")
    feed = SlowFifo(os.path.join(folder, "b.cif"))
    feed.start()
    pane = run_in_pane(folder, "%s b.cif" % program)
    try:
        screens = watch(pane)
    finally:
        pane.close()
    assert progress_rows(screens), "no progress line was shown:\n%s" % screens[-1]
    assert shown_lines(screens[-1]) == ["cifsplit: cannot create '20.cif': File exists", "[exit 1]"], screens[-1]


def cleared_before_a_report_of_check_and_drawn_again(program, folder):
    feed = SlowFifo(os.path.join(folder, "b.cif"), bad=20)
    feed.start()
    pane = run_in_pane(folder, "%s --check b.cif" % program)
    report = "cifsplit: 20.cif is not valid CIF: 20.cif:4 in data_20: duplicate tag _cell_length_a"
    try:
        screens = watch(pane, until="MB read")
        screens += watch(pane, until=report)
        screens += watch(pane)
    finally:
        pane.close()
    reported = [n for n, screen in enumerate(screens) if report in screen]
    before = [row for n, row in progress_rows(screens[:reported[0]])]
    after = progress_rows(screens[reported[0]:])
    assert before and after, "no line before the report and after it: %r %r" % (before, after)
    # The report took the line's row, and the line came back below it.
    assert all(n == 1 for n, row in after), after
    assert all(screen.splitlines()[0] == report for screen in screens[reported[0]:]), screens[reported[0]]
    assert shown_lines(screens[-1]) == [report, "[exit 3]"], screens[-1]


def cleared_for_a_failed_input_s_lines(program, folder):
    """-k: the overflow's console line and the failed input's report take the line's row."""
    with open(os.path.join(folder, "h.cif"), "w") as f:
        f.write("data_h\n" + "".join("_journal_line_%d\n" % i for i in range(501)))
    regular(folder, "c.cif", 2)
    feed = SlowFifo(os.path.join(folder, "b.cif"))
    feed.start()
    pane = run_in_pane(folder, "%s -k b.cif h.cif c.cif" % program)
    try:
        screens = watch(pane, until="MB read")
        screens += watch(pane)
    finally:
        pane.close()
    assert shown_lines(screens[-1]) == [
        " ntm > 500...",
        "cifsplit: a publication header of more than 500 lines in 'h.cif'; removed its file 31.cif",
        "cifsplit: 1 of 3 inputs failed",
        "[exit 1]"], screens[-1]


def a_held_terminal_does_not_hold_the_run(program, folder):
    """Output held with Ctrl-S: the draws are skipped and the run goes on to its end."""
    feed = SlowFifo(os.path.join(folder, "b.cif"))
    feed.start()
    pane = run_in_pane(folder, "%s b.cif" % program)
    try:
        watch(pane, until="MB read")
        pane.tmux("send-keys", "C-s")
        feed.join(10)
        assert not feed.is_alive(), "the run stopped reading while the terminal was held"
        end = time.monotonic() + 5
        while len([f for f in os.listdir(folder) if re.match(r"^\d+\.cif$", f)]) < BLOCKS:
            assert time.monotonic() < end, "the files were not all written while the terminal was held"
            time.sleep(0.05)
        pane.tmux("send-keys", "C-q")
        screens = watch(pane)
    finally:
        pane.close()
    assert shown_lines(screens[-1]) == ["[exit 0]"], screens[-1]


def cut_to_a_narrow_terminal(program, folder):
    feed = SlowFifo(os.path.join(folder, "b.cif"))
    feed.start()
    pane = run_in_pane(folder, "%s b.cif" % program, width=30)
    try:
        screen = watch(pane, until="cifsplit: 0 of 1 input")[-1]
        screens = watch(pane)
    finally:
        pane.close()
    rows = screen.splitlines()
    # Short of the last column, and no second row of it.
    assert rows[0].startswith("cifsplit: 0 of 1 input, ") and len(rows[0]) == 29, screen
    assert not rows[1].strip(), screen
    assert shown_lines(screens[-1]) == ["[exit 0]"], screens[-1]


def never_shown(program, folder):
    """Verbose, a table on the terminal, a run in the background, the dialogue:
    no line, however long the run."""
    # With job control a job of its own, not the terminal's foreground.
    for command in ("%s -v b.cif", "%s --manifest=- b.cif", "set -m; %s b.cif & wait $!"):
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        feed = SlowFifo(os.path.join(folder, "b.cif"), pause=0.05)
        feed.start()
        pane = run_in_pane(folder, command % program)
        try:
            screens = watch(pane)
        finally:
            pane.close()
        assert "[exit 0]" in screens[-1], screens[-1]
        assert not progress_rows(screens), "a progress line with %r:\n%s" % (command, screens[-1])
        assert len([f for f in os.listdir(folder) if re.match(r"^\d+\.cif$", f)]) == BLOCKS, command
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    feed = SlowFifo(os.path.join(folder, "m.cif"), pause=0.05)
    feed.start()
    pane = run_in_pane(folder, program)
    try:
        screens = watch(pane, until=NAME_PROMPT)
        pane.answer("m")
        screens += watch(pane, until=FIRST_PROMPT)
        pane.answer("")
        screens += watch(pane, until=COUNT_PROMPT)
        pane.answer("")
        screens += watch(pane)
    finally:
        pane.close()
    assert "[exit 0]" in screens[-1], screens[-1]
    assert not progress_rows(screens), "a progress line in the dialogue:\n%s" % screens[-1]


def not_on_a_file(program, folder):
    """Standard error a file, standard output the terminal: the file holds the program's lines alone."""
    feed = SlowFifo(os.path.join(folder, "b.cif"), pause=0.05)
    feed.start()
    pane = run_in_pane(folder, "%s b.cif --keep=_no_such_item 2>errors" % program)
    try:
        screens = watch(pane)
    finally:
        pane.close()
    assert shown_lines(screens[-1]) == ["[exit 0]"], screens[-1]
    with open(os.path.join(folder, "errors"), "rb") as f:
        assert f.read() == b"cifsplit: --keep=_no_such_item matched nothing\n"


def main():
    program = os.path.abspath(sys.argv[1])
    if shutil.which("tmux") is None:
        print("tmux is not installed: skipped")
        return SKIP
    failed = 0
    Pane.socket_folder = tempfile.mkdtemp(prefix="cifsplit-tmux-sockets-")
    for case in (shown_rewritten_and_cleared, cleared_before_the_interrupt_report, cleared_before_an_error,
                 cleared_before_a_report_of_check_and_drawn_again, cleared_for_a_failed_input_s_lines,
                 a_held_terminal_does_not_hold_the_run,
                 cut_to_a_narrow_terminal, never_shown,
                 not_on_a_file):
        folder = tempfile.mkdtemp(prefix="cifsplit-tmux-")
        try:
            case(program, folder)
            print("passed: %s" % case.__name__)
        except (AssertionError, OSError, ValueError, IndexError) as e:
            failed += 1
            print("FAILED: %s: %s" % (case.__name__, e))
        except Exception as e:  # a tmux that failed, a timeout
            failed += 1
            print("FAILED: %s: %r" % (case.__name__, e))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    shutil.rmtree(Pane.socket_folder, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

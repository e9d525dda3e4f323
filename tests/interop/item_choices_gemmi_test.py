#!/usr/bin/python3
"""Splits every corpus file with --remove, --keep and --removed, and checks the
outputs with gemmi and the record of removed lines against the inputs.

usage: item_choices_gemmi_test.py PROGRAM CORPUS_DIR

- gemmi reads every output; no removed item is in one, every kept item is,
  with the value the input gives it;
- each row of the record is a line of its input, as read, at that number,
  rows in input order and none twice;
- a made-up file: a 10,000-line reflection field goes whole, a kept DOI keeps
  its value on the next line, a kept deposition number after data_ stays.
Prints the outputs' size with and without the removals, and the rows by reason.
Exit 0 passed, 1 failed, 77 skipped (no corpus, or no gemmi).
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
REMOVED = ("_shelx_res_file", "_shelx_hkl_file", "_shelx_fab_file")
KEPT = ("_journal_paper_doi", "_database_code_depnum_ccdc_archive")
OPTIONS = ["--remove=" + n for n in REMOVED] + ["--keep=" + n for n in KEPT]

FIXTURE = ("data_x\n_database_code_depnum_ccdc_archive 'CCDC 654321'\n_journal_name_full 'J'\n"
           "_journal_paper_doi\n  10.1000/International-2024\n_chemical_formula_sum 'C H4'\n"
           "_cell_length_a 5.0\n_shelx_hkl_file\n;\n" +
           "".join("%4d%4d%4d%8.2f%8.2f\n" % (i % 7, i % 5, i % 3, 100.0, 1.0) for i in range(10000)) +
           ";\n_cell_length_b 6.0\n")


def unescape(field):
    out, i = [], 0
    while i < len(field):
        if field[i] == "\\" and i + 1 < len(field):
            out.append({"t": "\t", "r": "\r", "n": "\n", "\\": "\\"}[field[i + 1]])
            i += 2
        else:
            out.append(field[i])
            i += 1
    return "".join(out)


def split(program, folder, source, options):
    os.makedirs(folder)
    with open(os.path.join(folder, "in.cif"), "wb") as f:
        f.write(source)
    proc = subprocess.run([program, "--plain-header", "--removed=removed.tsv"] + options + ["in.cif"], cwd=folder,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    outputs = {}
    for name in os.listdir(folder):
        if name.endswith(".cif") and name != "in.cif":
            with open(os.path.join(folder, name), "rb") as f:
                outputs[name] = f.read()
    with open(os.path.join(folder, "removed.tsv"), "rb") as f:
        record = f.read().decode("latin-1")
    return proc, outputs, record


def tags(block):
    for item in block:
        if item.pair is not None:
            yield item.pair[0]
        elif item.loop is not None:
            yield from item.loop.tags


def check(name, source, program, gemmi, failures, counts, work):
    text = source.decode("latin-1")
    lines = text.split("\n")
    doc = gemmi.cif.read_string(text)
    inputs = {}
    for block in doc:
        for tag in KEPT:
            value = block.find_value(tag)
            if value is not None:
                inputs.setdefault(tag, []).append(value)
    plain = split(program, os.path.join(work, name + ".plain"), source, [])
    chosen = split(program, os.path.join(work, name + ".chosen"), source, OPTIONS)
    for proc, outputs, record in (plain, chosen):
        # A chosen name no line of the input begins with is named at the end: no other report.
        errors = proc.stderr.decode("latin-1")
        unmatched = re.findall(r"^cifsplit: --(?:remove|keep)=(\S+) matched nothing\n", errors, re.M)
        rest = re.sub(r"^cifsplit: --(?:remove|keep)=\S+ matched nothing\n", "", errors, flags=re.M)
        if proc.returncode != 0 or rest or proc.stdout:
            failures.append("%s: exit %d, %r" % (name, proc.returncode, proc.stderr[:200]))
            return
        for chosen_name in unmatched:
            if any(line.startswith(chosen_name) for line in lines):
                failures.append("%s: %s said to match nothing" % (name, chosen_name))
    counts["plain bytes"] += sum(len(b) for b in plain[1].values())
    counts["chosen bytes"] += sum(len(b) for b in chosen[1].values())
    if sorted(plain[1]) != sorted(chosen[1]):
        failures.append("%s: other files with the options" % name)

    kept_values = {}
    for output, raw in sorted(chosen[1].items()):
        try:
            block = gemmi.cif.read_string(raw.decode("latin-1")).sole_block()
        except Exception as e:  # noqa: BLE001 - gemmi raises plain RuntimeError
            failures.append("%s %s: gemmi cannot read it: %s" % (name, output, e))
            continue
        counts["outputs read"] += 1
        for tag in tags(block):
            if tag.startswith(REMOVED):
                failures.append("%s %s: removed item %s kept" % (name, output, tag))
        for tag in KEPT:
            value = block.find_value(tag)
            if value is not None:
                kept_values.setdefault(tag, []).append(value)
    for tag, values in inputs.items():
        # A block's publication header is carried into later blocks: a kept DOI may stand more than once.
        if not set(values) <= set(kept_values.get(tag, [])):
            failures.append("%s: %s %r, kept %r" % (name, tag, values, kept_values.get(tag)))
        counts["kept " + tag] += len(values)

    for which, record in (("plain", plain[2]), ("chosen", chosen[2])):
        rows = record.split("\n")
        if rows[0] != "file\tinput\tline\treason\ttext" or rows[-1] != "":
            failures.append("%s: record %s begins %r" % (name, which, rows[0]))
            continue
        last = 0
        for row in rows[1:-1]:
            fields = row.split("\t")
            number = int(fields[2])
            line = lines[number - 1].removesuffix("\r")
            if len(fields) != 5 or fields[1] != "in.cif" or unescape(fields[4]) != line or number <= last:
                failures.append("%s: record %s row %r" % (name, which, row[:120]))
                break
            last = number
            counts["%s: %s" % (which, fields[3])] += 1


def main():
    program, corpus = os.path.abspath(sys.argv[1]), sys.argv[2]
    try:
        import gemmi
    except ImportError:
        print("gemmi's Python module is not importable by %s: skipped" % sys.executable)
        return SKIP
    if not os.path.isdir(corpus):
        print("corpus folder %s is absent: skipped" % corpus)
        return SKIP
    failures, counts = [], collections.Counter()
    work = tempfile.mkdtemp(prefix="cifsplit-choices-")
    try:
        for name in sorted(n for n in os.listdir(corpus) if n.endswith(".cif")):
            with open(os.path.join(corpus, name), "rb") as f:
                check(name, f.read(), program, gemmi, failures, counts, work)
        corpus_counts = dict(counts)
        fixture = collections.Counter()
        check("made-up", FIXTURE.encode(), program, gemmi, failures, fixture, work)
        block = gemmi.cif.read_file(os.path.join(work, "made-up.chosen", "1.cif")).sole_block()
        if (block.find_value("_journal_paper_doi") != "10.1000/International-2024" or
                block.find_value("_database_code_depnum_ccdc_archive") != "'CCDC 654321'" or
                block.find_value("_cell_length_b") != "6.0" or fixture["chosen: value of a removed item"] != 10002):
            failures.append("made-up: %r" % dict(fixture))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAILED: " + failure)
    print("corpus outputs: %d bytes as built in, %d with %s (%d read by gemmi)" %
          (corpus_counts.get("plain bytes", 0), corpus_counts.get("chosen bytes", 0), " ".join(OPTIONS),
           corpus_counts.get("outputs read", 0)))
    for key in sorted(k for k in corpus_counts if ":" in k or k.startswith("kept ")):
        print("  %-45s %d" % (key, corpus_counts[key]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

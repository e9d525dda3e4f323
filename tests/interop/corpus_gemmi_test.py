#!/usr/bin/python3
"""Splits every corpus file with the built program and reads each output with gemmi.

usage: corpus_gemmi_test.py PROGRAM CORPUS_DIR

Each input runs in a fresh folder under a short name. Every output that gemmi can
read is checked against the input block it came from, parsed with gemmi too.
Exit 0 passed, 1 failed, 77 skipped (no corpus, or no gemmi).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

# Outputs gemmi cannot read today, with the cause and a piece of the line that
# gemmi stops at. The program works line by line: an item line it removes can
# leave its value or text field behind on the lines below.
UNREADABLE = {
}

# Item families the program removes. Checked case-sensitively, as the program matches.
AUTHOR_NAME, AUTHOR_ADDRESS = "_publ_author_name", "_publ_author_address"

REMOVED_PREFIXES = (
    "_audit_", "_database_code_", "_computing_", "_journal_coeditor_code", "_journal_date",
    "_diffrn_reflns_", "_diffrn_radiation", "_diffrn_measurement_device", "_diffrn_detector",
    "_diffrn_standard", "_atom_type_", "_atom_sites_solution_", "_exptl_absorpt_",
    "_exptl_crystal_size_", "_exptl_crystal_colour", "_exptl_crystal_description",
    # The program lists the _gt, _all and _ref names; the older _obs ones are kept.
    "_refine_ls_R_factor_gt", "_refine_ls_R_factor_all", "_refine_ls_wR_factor_gt",
    "_refine_ls_wR_factor_all", "_refine_ls_wR_factor_ref", "_refine_ls_goodness_of_fit_all",
    "_refine_ls_goodness_of_fit_ref", "_refine_ls_number_", "_refine_diff_density_max",
    "_refine_diff_density_min", "_reflns_number_total", "_reflns_number_gt",
    "_publ_requested_", "_publ_contact_", "_publ_author_address",
    # Descriptive text fields.
    "_chemical_name_systematic", "_publ_section_abstract", "_publ_section_comment",
    "_publ_section_references", "_publ_section_synopsis", "_refine_ls_hydrogen_treatment",
    "_refine_special_details", "_geom_special_details", "_exptl_special_details",
    "_diffrn_special_details",
)

CELL_ITEMS = ("_cell_length_a", "_cell_length_b", "_cell_length_c",
              "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma")
SPACE_GROUP = "_symmetry_space_group_name_H-M"
HEADER_RE = re.compile(r"data_( {0,6}\d{1,7})")
PROMPTS = (" Enter name of multiple CIF (no extension) :"
           " Enter number of first output cif files) :"
           " Enter number of lines to add after data_ :")

# A made-up two-block input for the rules the corpus does not reach: an unknown
# cell angle, a subscript space-group symbol, and a block that carries the header.
FIXTURE = """data_a
_audit_creation_method 'by hand'
_journal_name_full 'Made-up Letters'
_journal_year 2024
_chemical_formula_sum 'C2 H6 O'
_symmetry_space_group_name_H-M   'P2(1)/c'
_cell_length_a 5.1
_cell_length_b 6.2
_cell_length_c 7.3
_cell_angle_alpha 90
_cell_angle_beta ?
_cell_angle_gamma 90
loop_
_atom_type_symbol
_atom_type_scat_source
C 'International Tables'
loop_
_atom_site_label
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
C1 0.1 0.2 0.3
O1 0.4 0.5 0.6
loop_
_geom_angle_atom_site_label_1
_geom_angle_atom_site_label_2
_geom_angle_atom_site_label_3
_geom_angle
C1 O1 C1 109.5
loop_
_geom_bond_atom_site_label_1
_geom_bond_atom_site_label_2
_geom_bond_distance
C1 O1 1.43

data_b
_chemical_formula_sum 'C H4'
_symmetry_space_group_name_H-M 'P -1'
_cell_length_a 3.0
_cell_length_b 4.0
_cell_length_c 5.0
_cell_angle_alpha '?'
_cell_angle_beta 91
_cell_angle_gamma 92
loop_
_atom_site_label
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
C2 0.0 0.0 0.0
"""


def own_header_flags(text):
    """For each input block, whether the program gives it a publication header of
    its own: its first line after "data_" (blank, _audit and _database lines are
    passed over) is no _chemical item. Read from the lines, since gemmi hides
    comment lines and the program counts them."""
    flags = []
    lines = text.split("\n")
    for i, line in enumerate(lines):
        if not line.lstrip(" ").startswith("data_"):
            continue
        for follow in lines[i + 1:]:
            item = follow.lstrip(" ") if follow.lstrip(" ").startswith("_") else follow
            if not item.strip(" ") or item.startswith(("_audit", "_database")):
                continue
            flags.append(not item.startswith("_chemical_"))
            break
        else:
            flags.append(True)
    return flags


def has_chemical_item(block):
    return any(tag.startswith("_chemical") for tag in tags_of(block))


def tags_of(block):
    for item in block:
        if item.pair is not None:
            yield item.pair[0]
        elif item.loop is not None:
            yield from item.loop.tags


def group_blocks(doc):
    """The input blocks of each output. A block's publication header is recorded
    up to its first _chemical item; a "data_" line before that item joins the
    next block to the same output (a publication block ahead of its structure)."""
    groups = []
    for block in doc:
        if groups and not has_chemical_item(groups[-1][-1]):
            groups[-1].append(block)
        else:
            groups.append([block])
    return groups


def first_tag(block):
    return next((tag for tag in tags_of(block) if not tag.startswith(("_audit", "_database"))),
                None)


def loop_table(block, tag):
    """(tags, rows) of the loop holding `tag`, or None."""
    column = block.find_loop(tag)
    if not column:
        return None
    loop = column.get_loop()
    if loop is None:
        return None
    width = loop.width()
    values = list(loop.values)
    return (list(loop.tags), [tuple(values[i:i + width]) for i in range(0, len(values), width)])


def space_group_of(symbol, gemmi):
    """The group's Hall symbol, or None when gemmi does not know the name."""
    # gemmi reads no subscript notation: 2(1) is the screw axis 21.
    group = gemmi.find_spacegroup_by_name(gemmi.cif.as_string(symbol).replace("(1)", "1"))
    return group.hall if group else None


def items_before_chemical(block):
    """The pairs and loops ahead of the first _chemical item, as comparable values."""
    items = []
    for item in block:
        if item.pair is not None:
            if item.pair[0].startswith("_chemical"):
                break
            items.append(tuple(item.pair))
        elif item.loop is not None:
            if any(t.startswith("_chemical") for t in item.loop.tags):
                break
            items.append((tuple(item.loop.tags), tuple(item.loop.values)))
    return items


def leading_items(block, count):
    items = []
    for item in block:
        if len(items) == count:
            break
        if item.pair is not None:
            items.append(tuple(item.pair))
        elif item.loop is not None:
            items.append((tuple(item.loop.tags), tuple(item.loop.values)))
    return items


class Checker:
    def __init__(self, gemmi):
        self.gemmi = gemmi
        self.failures = []
        self.facts = 0

    def expect(self, ok, where, what):
        self.facts += 1
        if not ok:
            self.failures.append("%s: %s" % (where, what))

    def structure(self, where, source, out):
        """What the output of one structure keeps, removes and rewrites."""
        for tag in CELL_ITEMS:
            value = source.find_value(tag)
            if value is None:
                continue
            # An unknown angle becomes 90 degrees; a quoted '?' loses its quotes.
            if tag.startswith("_cell_angle_") and value in ("?", "'?'", '"?"'):
                value = "90."
            self.expect(out.find_value(tag) == value, where,
                        "%s is %r, expected %r" % (tag, out.find_value(tag), value))

        # Rows are compared whole: a row line naming one of the listed programs
        # would be dropped, and no kept row of the corpus names one.
        sites = ["_atom_site_label", "_atom_site_fract_x", "_atom_site_fract_y",
                 "_atom_site_fract_z"]
        want = [tuple(row) for row in source.find(sites)]
        got = [tuple(row) for row in out.find(sites)]
        self.expect(want and got == want, where,
                    "atom sites differ: %d rows, input %d" % (len(got), len(want)))

        for tag in ("_atom_site_aniso_label", "_geom_bond_atom_site_label_1"):
            want = loop_table(source, tag)
            if want is None:
                continue
            got = loop_table(out, tag)
            self.expect(got == want, where, "the %s loop differs from the input" % tag)

        symbol = source.find_value(SPACE_GROUP)
        if symbol is not None:
            written = out.find_value(SPACE_GROUP)
            group = space_group_of(symbol, self.gemmi)
            if group is None:
                self.expect(written == symbol, where, "unknown symbol %r became %r" % (symbol, written))
            else:
                # Long and subscript notations are rewritten to the short symbol
                # of the same group.
                ok = written is not None and space_group_of(written, self.gemmi) == group
                self.expect(ok, where, "space group %r became %r" % (symbol, written))

    def cleaned(self, where, out, exempt=None):
        """What no output holds, whatever its input; `exempt` is a tag let through."""
        # An author loop with a column besides the names and the addresses is
        # kept whole, addresses and all: its rows would pair wrongly otherwise.
        whole_author_loops = set()
        for item in out:
            if item.loop is not None and AUTHOR_ADDRESS in item.loop.tags and \
                    list(item.loop.tags) != [AUTHOR_NAME, AUTHOR_ADDRESS]:
                whole_author_loops.add(AUTHOR_ADDRESS)
        for tag in tags_of(out):
            self.expect(tag == exempt or tag in whole_author_loops or not tag.startswith(REMOVED_PREFIXES), where,
                        "removed item %s kept" % tag)
        for item in out:
            if item.pair is None or item.pair[0] == exempt:
                continue
            tag, value = item.pair
            if tag.startswith(("_chemical", "_exptl_crystal_density_")):
                self.expect("?" not in value, where, "unknown-value line %s kept" % tag)
        # After the atom sites only displacement and bond loops are kept.
        seen_sites = False
        for item in out:
            if item.loop is None:
                continue
            tags = item.loop.tags
            if seen_sites:
                self.expect(tags[0].startswith(("_atom_site_aniso_", "_geom_bond_")), where,
                            "loop %s kept after the atom sites" % tags[0])
            if "_atom_site_fract_x" in tags:
                seen_sites = True


def run_program(program, folder, source_bytes):
    with open(os.path.join(folder, "in.cif"), "wb") as f:
        f.write(source_bytes)
    return subprocess.run([program], input=b"in\n1\n0\n", cwd=folder,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


def read_output(name, number, raw, checker, unreadable_seen, input_lines):
    """The output's block through gemmi, or None when it is not readable."""
    where = "%s output %d" % (name, number)
    first, _, rest = raw.partition("\n")
    match = HEADER_RE.fullmatch(first)
    checker.expect(match and len(first) == 12 and int(match.group(1)) == number, where,
                   "header line %r" % first)
    # A line longer than 80 columns is an input line written whole, never cut.
    long_lines = [line for line in rest.split("\n") if len(line) > 80]
    checker.expect(all(line in input_lines for line in long_lines), where,
                   "a line longer than 80 columns is not an input line: %r" % long_lines[:1])
    # "data_" and the blanks of the number field make no CIF 1.1 block name.
    fixed = "data_%d\n%s" % (number, rest)
    key = (name, number)
    try:
        out = checker.gemmi.cif.read_string(fixed).sole_block()
    except Exception as e:  # noqa: BLE001 - gemmi raises plain RuntimeError
        if key not in UNREADABLE:
            checker.expect(False, where, "gemmi cannot read it: %s" % e)
            return None
        unreadable_seen.add(key)
        cause, piece = UNREADABLE[key]
        stop = re.match(r"string:(\d+):", str(e))
        line = fixed.split("\n")[int(stop.group(1)) - 1] if stop else ""
        checker.expect(piece in line, where,
                       "gemmi stops at %r, not at %r (%s)" % (line, piece, cause))
        return None
    if key in UNREADABLE:
        unreadable_seen.add(key)
        checker.expect(False, where, "now readable: drop it from UNREADABLE")
        return None
    return out


def check_file(name, source_bytes, program, checker, unreadable_seen, counts):
    text = source_bytes.decode("latin-1")
    try:
        doc = checker.gemmi.cif.read_string(text)
    except Exception as e:  # noqa: BLE001
        checker.expect(False, name, "the input itself is not readable: %s" % e)
        return
    # Each line as the program may write it whole: without its line end and
    # trailing blanks, and without the indent of a data name or keyword.
    input_lines = set()
    for line in text.split("\n"):
        line = line.removesuffix("\r").rstrip(" ")
        input_lines.add(line)
        input_lines.add(line.lstrip(" "))
    groups = group_blocks(doc)
    own_header = own_header_flags(text)
    checker.expect(len(own_header) == len(doc), name, "data_ lines and gemmi's blocks differ")

    folder = tempfile.mkdtemp(prefix="cifsplit-interop-")
    try:
        proc = run_program(program, folder, source_bytes)
        checker.expect(proc.returncode == 0 and not proc.stderr, name,
                       "exit %d, stderr %r" % (proc.returncode, proc.stderr[:200]))
        checker.expect(proc.stdout.decode("latin-1") == PROMPTS, name,
                       "console shows %r" % proc.stdout[-200:])
        outputs = sorted(f for f in os.listdir(folder) if f != "in.cif")
        expected_names = sorted("%d.cif" % n for n in range(1, len(groups) + 1))
        checker.expect(outputs == expected_names, name,
                       "outputs %s, expected %s" % (outputs, expected_names))
        counts["files"] += 1

        header_source = None  # the last output with a publication header of its own
        block_index = 0
        for number, group in enumerate(groups, start=1):
            has_own_header = own_header[block_index] if block_index < len(own_header) else True
            block_index += len(group)
            where = "%s output %d" % (name, number)
            path = os.path.join(folder, "%d.cif" % number)
            if not os.path.exists(path):
                continue
            with open(path, "rb") as f:
                raw = f.read().decode("latin-1")
            counts["outputs"] += 1
            out = read_output(name, number, raw, checker, unreadable_seen, input_lines)
            if has_own_header:
                header_source = out  # None when unreadable: the next carry goes unchecked
            if out is None:
                continue
            counts["read"] += 1

            # The first line of a block that carries a header is written as it
            # stands unless it holds a '?', so a text field below it stays too.
            checker.cleaned(where, out, None if has_own_header else first_tag(group[0]))
            with_sites = [b for b in group if b.find_values("_atom_site_fract_x")]
            if len(with_sites) == 1:
                checker.structure(where, with_sites[0], out)
            elif with_sites:
                checker.expect(False, where, "%d structures in one output" % len(with_sites))

            if not has_own_header and header_source is not None:
                # A block without a header of its own starts with the last one seen.
                header = items_before_chemical(header_source)
                checker.expect(header and leading_items(out, len(header)) == header, where,
                               "does not start with the publication header before it")
                counts["carried"] += 1
        check_plain_headers(name, program, folder, outputs, unreadable_seen, checker, counts)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def check_plain_headers(name, program, folder, outputs, unreadable_seen, checker, counts):
    """The same file split from the command line with --plain-header: the same
    files, each but its first line, which gemmi takes as the block's name as
    it stands."""
    plain = os.path.join(folder, "plain")
    os.mkdir(plain)
    proc = subprocess.run([program, "--plain-header", "-C", plain, os.path.join(folder, "in.cif")],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    checker.expect(proc.returncode == 0 and not proc.stderr and not proc.stdout, name,
                   "--plain-header: exit %d, stderr %r" % (proc.returncode, proc.stderr[:200]))
    checker.expect(sorted(os.listdir(plain)) == outputs, name, "--plain-header makes other files")
    for output in outputs:
        number = int(output[:-len(".cif")])
        with open(os.path.join(folder, output), "rb") as f:
            fixed = f.read().decode("latin-1")
        path = os.path.join(plain, output)
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            raw = f.read().decode("latin-1")
        where = "%s output %d with --plain-header" % (name, number)
        first, _, rest = raw.partition("\n")
        checker.expect(first == "data_%d" % number and rest == fixed.partition("\n")[2], where,
                       "differs from the fixed-header file but for its first line")
        if (name, number) in unreadable_seen:
            continue
        try:
            block = checker.gemmi.cif.read_string(raw).sole_block()
            checker.expect(block.name == str(number), where, "block name %r" % block.name)
            counts["plain"] += 1
        except Exception as e:  # noqa: BLE001
            checker.expect(False, where, "gemmi cannot read it: %s" % e)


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

    checker = Checker(gemmi)
    counts = {"files": 0, "outputs": 0, "read": 0, "carried": 0, "plain": 0}
    unreadable_seen = set()
    inputs = [(name, os.path.join(corpus, name)) for name in sorted(os.listdir(corpus))
              if name.endswith(".cif")]
    for name, path in inputs:
        with open(path, "rb") as f:
            check_file(name, f.read(), program, checker, unreadable_seen, counts)
    for key in sorted(set(UNREADABLE) - unreadable_seen):
        checker.expect(False, "%s output %d" % key, "listed as unreadable but not produced")

    fixture_counts = {"files": 0, "outputs": 0, "read": 0, "carried": 0, "plain": 0}
    check_file("made-up fixture", FIXTURE.encode(), program, checker, set(), fixture_counts)
    checker.expect(fixture_counts["read"] == 2 and fixture_counts["carried"] == 1,
                   "made-up fixture", "expected 2 readable outputs, 1 with a carried header")

    for failure in checker.failures:
        print("FAILED: " + failure)
    print("%d corpus files, %d outputs, %d read by gemmi, %d unreadable as listed, "
          "%d carry a header, %d read as they stand with --plain-header; %d facts checked" %
          (counts["files"], counts["outputs"], counts["read"], len(unreadable_seen),
           counts["carried"], counts["plain"], checker.facts))
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())

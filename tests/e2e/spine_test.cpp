// The dialogue, the numbered files and the publication header, seen from outside.

#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "text.h"

namespace cifsplit::testing {
namespace {

// The first block mixes lines that must go with lines that must stay: the audit line and both
// address fields are dropped, the two names are kept. Its formula line ends the publication
// header, so the cell length 5.0 behind it is no part of what is carried on. The second block
// opens with a chemical item and so has no header of its own, which is what makes it take over the
// first one's.
const std::string two_blocks =
    "data_one\n"
    "_audit_creation_method 'by hand'\n"
    "loop_\n"
    "_publ_author_name\n"
    "_publ_author_address\n"
    "'Author, A.'\n"
    ";Dept. A\n"
    ";\n"
    "'Author, B.'\n"
    ";Dept. B\n"
    ";\n"
    "_journal_name_full 'J. Example'\n"
    "_chemical_formula_sum 'C6 H6'\n"
    "_cell_length_a 5.0\n"
    "data_two\n"
    "_chemical_formula_sum 'C7 H8'\n"
    "_cell_length_a 6.0\n";

// The address name has to leave the loop header together with its fields. If it stayed, the loop
// would have two names for one value a row, and 'Author, B.' would read as the address of 'Author,
// A.'.
const std::string first_of_two =
    "data_      1\n"
    "loop_\n"
    "_publ_author_name\n"
    "'Author, A.'\n"
    "'Author, B.'\n"
    "_journal_name_full 'J. Example'\n"
    "_chemical_formula_sum 'C6 H6'\n"
    "_cell_length_a 5.0\n";

// The header is repeated as it was written to the first file, not as it was read: the addresses
// are missing here too, and the lines from loop_ to the journal name equal those of first_of_two.
// From the formula on, the lines are the block's own.
const std::string second_of_two =
    "data_      2\n"
    "loop_\n"
    "_publ_author_name\n"
    "'Author, A.'\n"
    "'Author, B.'\n"
    "_journal_name_full 'J. Example'\n"
    "_chemical_formula_sum 'C7 H8'\n"
    "_cell_length_a 6.0\n";


// A block whose chemical item ends its publication header, so the next
// "data_" line starts a block of its own.
const std::string one_block = "data_x\n_chemical_formula_sum 'C'\n_cell_length_a 5.0\n";

// The answers give the file name, the first block number, the count of inserted lines and then
// those lines; blanks around the name and the numbers do not matter. Inserted lines go between the
// data_ line and the block, filled up to 80 columns: 23 characters get 57 blanks, an empty line
// gets 80. The number is checked before its file is created, so 9999999 leaves a file and 10000000
// ends the run. The largest int must be refused before one is added to it. The smallest is written
// as -2147483647 - 1 because 2147483648 without its sign does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Spine, Runs,
    ::testing::Values(
        RunCase{.name = "two_blocks_carry_the_header",
                .before = {{"multi.cif", two_blocks}},
                .created = {{"1.cif", first_of_two}, {"2.cif", second_of_two}}},
        RunCase{.name = "inserted_lines_keep_all_80_columns",
                .before = {{"multi.cif", one_block}},
                .answers = "multi\n5\n2\n_journal_coden_ASTM XYZ\n\n",
                .created = {{"5.cif", "data_      5\n_journal_coden_ASTM XYZ" + blanks(57) + "\n" + blanks(80) +
                                          "\n_chemical_formula_sum 'C'\n_cell_length_a 5.0\n"}},
                .out = dialogue_output(2)},
        RunCase{.name = "more_than_ten_inserted_lines",
                .before = {{"multi.cif", one_block}},
                .answers = "multi\n1\n11\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n",
                .created = {{"1.cif",
                             [] {
                                 // The lambda is called on the spot, so the padded lines are
                                 // computed and not spelled out. It starts with the data_ line
                                 // because the inserted lines come after it.
                                 std::string file = "data_      1\n";
                                 // The upper bound has to equal the count in the answers, 11, and
                                 // to stay above ten, which is the point of the case.
                                 for (int i = 1; i <= 11; ++i) {
                                     const std::string n = std::to_string(i);
                                     // The padding depends on the length of the number: 1 to 9 get
                                     // 79 blanks, 10 and 11 get 78, so each line has 80 columns
                                     // before its line end.
                                     file += n + blanks(80 - n.size()) + "\n";
                                 }
                                 // The block's own lines follow without padding, since only
                                 // inserted lines are filled up to 80 columns.
                                 return file + "_chemical_formula_sum 'C'\n_cell_length_a 5.0\n";
                             }()}},
                .out = dialogue_output(11)},
        RunCase{.name = "a_number_past_seven_digits_ends_the_run_before_its_file",
                .before = {{"multi.cif", one_block + "data_y\n_cell_length_b 6.0\n"}},
                .answers = answers_for("multi", 9999999),
                .created = {{"9999999.cif", "data_9999999\n_chemical_formula_sum 'C'\n_cell_length_a 5.0\n"}},
                .status = 1,
                .err = "cifsplit: block number 10000000 does not fit in 7 columns\n"},
        RunCase{.name = "negative_numbers",
                .before = {{"multi.cif", one_block + "data_y\n_cell_length_b 6.0\n"}},
                .answers = " multi  \n -1 \n0\n",
                .created = {{"-1.cif", "data_     -1\n_chemical_formula_sum 'C'\n_cell_length_a 5.0\n"},
                            {"0.cif", "data_      0\n_cell_length_b 6.0\n"}}},
        RunCase{.name = "largest_first_number_does_not_overflow",
                .before = {{"multi.cif", one_block + "data_y\n_cell_length_b 6.0\n"}},
                .answers = answers_for("multi", 2147483647),
                .status = 1,
                .err = "cifsplit: block number 2147483647 does not fit in 7 columns\n"},
        RunCase{.name = "smallest_first_number_does_not_fit_either",
                .before = {{"multi.cif", one_block}},
                .answers = answers_for("multi", -2147483647 - 1),
                .status = 1,
                .err = "cifsplit: block number -2147483648 does not fit in 7 columns\n"},
        RunCase{.name = "zero_answer_stops_at_once",
                .before = {{"multi.cif", one_block}},
                .answers = "0\n",
                .out = " Enter name of multiple CIF (no extension) :"},
        RunCase{.name = "blank_answer_stops_at_once",
                .before = {},
                .answers = "   \n",
                .out = " Enter name of multiple CIF (no extension) :"},
        RunCase{.name = "console_input_ends_in_the_inserted_lines",
                .before = {{"multi.cif", one_block}},
                .answers = "multi\n1\n2\nonly one\n",
                .status = 1,
                .err = "cifsplit: unexpected end of console input\n",
                .out = dialogue_output(2)},
        RunCase{.name = "missing_input_file_creates_nothing",
                .before = {},
                .answers = answers_for("nope"),
                .status = 1,
                .err = "cifsplit: cannot open 'nope.cif': No such file or directory\n"},
        RunCase{.name = "empty_input_file",
                .before = {{"multi.cif", ""}},
                .status = 1,
                .err = "cifsplit: unexpected end of file in 'multi.cif'\n"},
        // Nothing split is no success: a file of blank lines, or of no block.
        RunCase{.name = "blank_input_file_splits_nothing",
                .before = {{"multi.cif", "\n   \n\n"}},
                .status = 1,
                .err = "cifsplit: no data block to split in 'multi.cif'\n"},
        RunCase{.name = "input_without_a_block_splits_nothing",
                .before = {{"multi.cif", "data\r_cell_length_a 5.0\rdata_y\r"}},
                .status = 1,
                .err = "cifsplit: no data block to split in 'multi.cif'\n"},
        RunCase{.name = "a_byte_order_mark_is_not_part_of_the_first_line",
                .before = {{"multi.cif", "\xEF\xBB\xBF" + one_block + "data_y\n_cell_length_b \xEF\xBB\xBF\n"}},
                .created = {{"1.cif", "data_      1\n_chemical_formula_sum 'C'\n_cell_length_a 5.0\n"},
                            {"2.cif", "data_      2\n_cell_length_b \xEF\xBB\xBF\n"}}},
        RunCase{.name = "taken_name_ends_the_run_and_keeps_both_files",
                .before = {{"multi.cif", one_block + "data_y\n_cell_length_b 6.0\n"}, {"2.cif", "mine\n"}},
                .created = {{"1.cif", "data_      1\n_chemical_formula_sum 'C'\n_cell_length_a 5.0\n"}},
                .status = 1,
                .err = "cifsplit: cannot create '2.cif': File exists\n"},
        RunCase{.name = "windows_line_ends_and_a_last_line_without_one",
                .before = {{"multi.cif", "data_x\r\n_cell_length_a 5.0\r\n\r\n_cell_length_b 6.0"}},
                .created = {{"1.cif", "data_      1\n_cell_length_a 5.0\n_cell_length_b 6.0\n"}}}),
    case_name);

// Header lines "_hdr_NNN x" from `first` to `last`.
std::string header_lines(int first, int last)
{
    // Stays empty when `first` is greater than `last`, as the loop then does not run.
    std::string lines;
    // Both ends are included: 1 to 300 gives 300 lines, and 301 to 600 gives 300 more that share
    // no name with them, so a line carried into the wrong block can be told by its number.
    for (int i = first; i <= last; ++i)
        lines += "_hdr_" + std::to_string(i) + " x\n";
    return lines;
}

// The two long headers have 300 lines each, within the limit of 500 on their own but 600 together,
// so a count that ran on from block one would pass it in block three. Blocks two and four open
// with a chemical item and repeat the header last recorded. In the database case the first kept
// line, the journal name, is the turning point: _databasex goes before it, _database_xyz stays
// after it. In the last case the journal volume follows the line that ended the header, so it is
// written to 2.cif but not carried into 3.cif.
INSTANTIATE_TEST_SUITE_P(
    HeaderCarry, Runs,
    ::testing::Values(
        // Each block with a header of its own starts the count of 500 lines again,
        // and only its header is carried on.
        RunCase{.name = "a_new_header_replaces_the_one_before_and_is_counted_alone",
                .before = {{"multi.cif", "data_one\n" + header_lines(1, 300) + "_chemical_formula_sum 'C1'\n"
                                         "data_two\n_chemical_formula_sum 'C2'\n"
                                         "data_three\n" + header_lines(301, 600) + "_chemical_formula_sum 'C3'\n"
                                         "data_four\n_chemical_formula_sum 'C4'\n"}},
                .created = {{"1.cif", "data_      1\n" + header_lines(1, 300) + "_chemical_formula_sum 'C1'\n"},
                            {"2.cif", "data_      2\n" + header_lines(1, 300) + "_chemical_formula_sum 'C2'\n"},
                            {"3.cif", "data_      3\n" + header_lines(301, 600) + "_chemical_formula_sum 'C3'\n"},
                            {"4.cif", "data_      4\n" + header_lines(301, 600) + "_chemical_formula_sum 'C4'\n"}}},
        // Right after "data_", lines that begin "_database" go, as "_audit" ones
        // do, up to the first line kept; after it they are kept.
        RunCase{.name = "database_lines_after_data_go_by_their_nine_characters",
                .before = {{"multi.cif", "data_a\n_databasex 1\n_database_code_CSD ABC\n_journal_name_full 'J'\n"
                                         "_database_xyz 1\n_chemical_formula_sum 'C'\n"}},
                .created = {{"1.cif", "data_      1\n_journal_name_full 'J'\n_database_xyz 1\n"
                                      "_chemical_formula_sum 'C'\n"}}},
        // A block starts with a chemical item only on "_chemical_", but any line
        // beginning "_chemical" ends a header: the misspelt item starts an empty
        // one, so the next block gets none.
        RunCase{.name = "a_misspelt_chemical_item_ends_an_empty_header",
                .before = {{"multi.cif", "data_one\n_journal_name_full 'J. One'\n_chemical_formula_sum 'C1'\n"
                                         "data_two\n_chemicalformula_sum 'C2'\n_journal_volume 2\n"
                                         "data_three\n_chemical_formula_sum 'C3'\n"}},
                .created = {{"1.cif", "data_      1\n_journal_name_full 'J. One'\n_chemical_formula_sum 'C1'\n"},
                            {"2.cif", "data_      2\n_chemicalformula_sum 'C2'\n_journal_volume 2\n"},
                            {"3.cif", "data_      3\n_chemical_formula_sum 'C3'\n"}}}),
    case_name);

}  // namespace
}  // namespace cifsplit::testing

// The dialogue, the numbered files and the publication header, seen from outside.

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace cifsplit::testing {
namespace {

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

const std::string first_of_two =
    "data_      1\n"
    "loop_\n"
    "_publ_author_name\n"
    "'Author, A.'\n"
    "'Author, B.'\n"
    "_journal_name_full 'J. Example'\n"
    "_chemical_formula_sum 'C6 H6'\n"
    "_cell_length_a 5.0\n";

const std::string second_of_two =
    "data_      2\n"
    "loop_\n"
    "_publ_author_name\n"
    "'Author, A.'\n"
    "'Author, B.'\n"
    "_journal_name_full 'J. Example'\n"
    "_chemical_formula_sum 'C7 H8'\n"
    "_cell_length_a 6.0\n";

std::string blanks(std::size_t n) { return std::string(n, ' '); }

struct Case {
    const char* name;
    Folder before;
    std::string answers;
    Folder created;      // files the run adds; every other file stays as it was
    std::string out;
    int status;
    std::string err;  // the whole of standard error
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Spine : public ::testing::TestWithParam<Case> {};

TEST_P(Spine, FolderOutputAndStatusAreExact)
{
    const Case& c = GetParam();
    const RunResult run = run_cifsplit(c.before, c.answers);
    Folder expected = c.before;
    expected.insert(c.created.begin(), c.created.end());
    EXPECT_EQ(run.files, expected);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
}

// A block whose chemical item ends its publication header, so the next
// "data_" line starts a block of its own.
const std::string one_block = "data_x\n_chemical_formula_sum 'C'\n_cell_length_a 5.0\n";

INSTANTIATE_TEST_SUITE_P(
    Runs, Spine,
    ::testing::Values(
        Case{"two_blocks_carry_the_header",
             {{"multi.cif", two_blocks}},
             answers_for(),
             {{"1.cif", first_of_two}, {"2.cif", second_of_two}},
             dialogue_output(), 0, ""},
        Case{"inserted_lines_keep_all_80_columns",
             {{"multi.cif", one_block}},
             "multi\n5\n2\n_journal_coden_ASTM XYZ\n\n",
             {{"5.cif", "data_      5\n_journal_coden_ASTM XYZ" + blanks(57) + "\n" + blanks(80) +
                            "\n_chemical_formula_sum 'C'\n_cell_length_a 5.0\n"}},
             dialogue_output(2), 0, ""},
        Case{"more_than_ten_inserted_lines",
             {{"multi.cif", one_block}},
             "multi\n1\n11\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n",
             {{"1.cif",
               [] {
                   std::string file = "data_      1\n";
                   for (int i = 1; i <= 11; ++i) {
                       const std::string n = std::to_string(i);
                       file += n + blanks(80 - n.size()) + "\n";
                   }
                   return file + "_chemical_formula_sum 'C'\n_cell_length_a 5.0\n";
               }()}},
             dialogue_output(11), 0, ""},
        Case{"numbers_past_seven_digits_show_asterisks",
             {{"multi.cif", one_block + "data_y\n_cell_length_b 6.0\n"}},
             answers_for("multi", 9999999),
             {{"9999999.cif", "data_9999999\n_chemical_formula_sum 'C'\n_cell_length_a 5.0\n"},
              {"*******.cif", "data_*******\n_cell_length_b 6.0\n"}},
             dialogue_output(), 0, ""},
        Case{"negative_numbers",
             {{"multi.cif", one_block + "data_y\n_cell_length_b 6.0\n"}},
             " multi  \n -1 \n0\n",
             {{"-1.cif", "data_     -1\n_chemical_formula_sum 'C'\n_cell_length_a 5.0\n"},
              {"0.cif", "data_      0\n_cell_length_b 6.0\n"}},
             dialogue_output(), 0, ""},
        Case{"largest_first_number_does_not_overflow",
             {{"multi.cif", one_block + "data_y\n_cell_length_b 6.0\n"}},
             answers_for("multi", 2147483647),
             {{"*******.cif", "data_*******\n_chemical_formula_sum 'C'\n_cell_length_a 5.0\n"}},
             dialogue_output(),
             1,
             "cifsplit: cannot create '*******.cif': File exists\n"},
        Case{"zero_answer_stops_at_once", {{"multi.cif", one_block}}, "0\n", {},
             " Enter name of multiple CIF (no extension) :", 0, ""},
        Case{"blank_answer_stops_at_once", {}, "   \n", {},
             " Enter name of multiple CIF (no extension) :", 0, ""},
        Case{"answer_that_is_no_number",
             {{"multi.cif", one_block}},
             "multi\n1x\n0\n",
             {},
             " Enter name of multiple CIF (no extension) : Enter number of first output cif files) :",
             1,
             "cifsplit: the answer '1x' is not a whole number\n"},
        Case{"number_beyond_32_bits",
             {{"multi.cif", one_block}},
             "multi\n2147483648\n0\n",
             {},
             " Enter name of multiple CIF (no extension) : Enter number of first output cif files) :",
             1,
             "cifsplit: the answer '2147483648' is not a whole number\n"},
        Case{"console_input_ends_in_the_inserted_lines",
             {{"multi.cif", one_block}},
             "multi\n1\n2\nonly one\n",
             {},
             dialogue_output(2),
             1,
             "cifsplit: unexpected end of console input\n"},
        Case{"missing_input_file_creates_nothing",
             {},
             answers_for("nope"),
             {},
             dialogue_output(),
             1,
             "cifsplit: cannot open 'nope.cif': No such file or directory\n"},
        Case{"empty_input_file",
             {{"multi.cif", ""}},
             answers_for(),
             {},
             dialogue_output(),
             1,
             "cifsplit: unexpected end of file in 'multi.cif'\n"},
        Case{"blank_input_file_ends_normally",
             {{"multi.cif", "\n   \n\n"}},
             answers_for(),
             {},
             dialogue_output(), 0, ""},
        Case{"taken_name_ends_the_run_and_keeps_both_files",
             {{"multi.cif", one_block + "data_y\n_cell_length_b 6.0\n"}, {"2.cif", "mine\n"}},
             answers_for(),
             {{"1.cif", "data_      1\n_chemical_formula_sum 'C'\n_cell_length_a 5.0\n"}},
             dialogue_output(),
             1,
             "cifsplit: cannot create '2.cif': File exists\n"},
        Case{"windows_line_ends_and_a_last_line_without_one",
             {{"multi.cif", "data_x\r\n_cell_length_a 5.0\r\n\r\n_cell_length_b 6.0"}},
             answers_for(),
             {{"1.cif", "data_      1\n_cell_length_a 5.0\n_cell_length_b 6.0\n"}},
             dialogue_output(), 0, ""},
        Case{"input_ends_inside_the_author_list",
             {{"multi.cif", "data_x\n_cell_length_a 5.0\n_publ_author_address\n'Doe, J.'\n"}},
             answers_for(),
             {{"1.cif", "data_      1\n_cell_length_a 5.0\n'Doe, J.'\n"}},
             dialogue_output(),
             1,
             "cifsplit: unexpected end of file in 'multi.cif'\n"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

std::string header_block(int header_lines)
{
    std::string block = "data_a\n";
    for (int i = 0; i < header_lines; ++i)
        block += "_journal_line_" + std::to_string(i) + "\n";
    return block + "_chemical_formula_sum 'C'\n_cell_length_a 5.0\n";
}

TEST(Header, FiveHundredLinesAreCarriedIntoTheNextBlock)
{
    const RunResult run = run_cifsplit(
        {{"multi.cif", header_block(500) + "data_b\n_chemical_formula_sum 'D'\n"}}, answers_for());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string& second = run.files.at("2.cif");
    EXPECT_TRUE(second.starts_with("data_      2\n_journal_line_0\n"));
    EXPECT_TRUE(second.ends_with("_journal_line_499\n_chemical_formula_sum 'D'\n"));
}

TEST(Header, OverflowStopsTheRunWithItsMessageAndKeepsTheLines)
{
    const RunResult run = run_cifsplit({{"multi.cif", header_block(501)}}, answers_for());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, dialogue_output() + " ntm > 500...\n");
    EXPECT_EQ(run.err, "");
    const std::string& first = run.files.at("1.cif");
    EXPECT_TRUE(first.ends_with("_journal_line_499\n_journal_line_500\n"));
}

TEST(Header, ATakenNameEndsTheRunBeforeItsBlockOverflows)
{
    std::string input = "data_a\n_chemical_formula_sum C\n";
    input += header_block(501);
    const RunResult run = run_cifsplit({{"multi.cif", input}, {"2.cif", "mine\n"}}, answers_for());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, dialogue_output());
    EXPECT_EQ(run.err, "cifsplit: cannot create '2.cif': File exists\n");
    EXPECT_EQ(run.files.at("1.cif"), "data_      1\n_chemical_formula_sum C\n");
    EXPECT_EQ(run.files.at("2.cif"), "mine\n");
}

TEST(Output, ALinkOfTheOutputNameIsNeverFollowed)
{
    const RunResult run = run_cifsplit(
        {{"multi.cif", one_block}, {"target", "keep me\n"}, {"1.cif", "-> target"}}, answers_for());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cifsplit: cannot create '1.cif': File exists\n");
    EXPECT_EQ(run.files.at("target"), "keep me\n");
    EXPECT_EQ(run.files.at("1.cif"), "-> target");
}

}  // namespace
}  // namespace cifsplit::testing

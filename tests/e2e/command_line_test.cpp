// The command line: each option, each usage error, and what the runs leave.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "e2e/harness.h"

namespace cifsplit::testing {
namespace {

const std::string one_block = "data_x\n_chemical_formula_sum 'C'\n_cell_length_a 5.0\n";
const std::string two_blocks = one_block + "data_y\n_chemical_formula_sum 'D'\n";
// What one_block leaves in its output file below the new header, so an expected file is written as
// "data_N\n" + body. The text repeats the last two lines of one_block by hand: a change to one
// needs the same change to the other.
const std::string body = "_chemical_formula_sum 'C'\n_cell_length_a 5.0\n";

// Fills the text with blanks to the 80 columns of an inserted line under --classic: "first" gets
// 75 of them, a text of 80 none. The text must not be longer than 80, because the subtraction is
// unsigned and would wrap to a huge count. The cases write the cut form of a longer line out
// themselves, as 80 times 'L'.
std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// A run with these arguments and no console input.
RunCase command(const char* name, std::vector<std::string> arguments, Folder before, Folder created,
                std::string err = "")
{
    // The status is not named here and keeps its default; failing, usage_error and io_error set it
    // on the case they get back. Designated initializers have to follow the order in which RunCase
    // declares its members, so a new one goes in at its declared place.
    RunCase c{.name = name, .before = std::move(before), .answers = "", .created = std::move(created),
              .err = std::move(err), .out = ""};
    c.options.arguments = std::move(arguments);
    return c;
}

// Turns a case into one that ends with status 1 and leaves the rest of it as it was. It takes and
// returns the case by value so that it can wrap a call of command inside a list of values. Unlike
// io_error it keeps the created files, for runs that write something before they fail, and the
// caller gives the whole report, "cifsplit: " included.
RunCase failing(RunCase c)
{
    c.status = 1;
    return c;
}

// A case that must end with status 2, the report and the hint to --help, with no file made. Each
// such case starts from the same folder: multi.cif is a good input, so the arguments alone are at
// fault, and a-file is there to be named where a folder is wanted. There is no folder "out", so a
// case that names it and also has a bad option shows that the option is reported first.
RunCase usage_error(const char* name, std::vector<std::string> arguments, const std::string& report)
{
    RunCase c = command(name, std::move(arguments), {{"multi.cif", one_block}, {"a-file", ""}}, {},
                        "cifsplit: " + report + "\nTry 'cifsplit --help'.\n");
    c.status = 2;
    return c;
}

// The second block of two_blocks shows how the number moves on: 9999999 to 10000000, 2147483647 to
// 2147483648, and -5 to -4. In inserted_lines the empty --insert= stands after --insert-file but
// its line comes before the file's; the CR of "first" is dropped and "last" gains a line end. With
// --classic the number is set right in 7 columns, so -5 has five blanks before it, and 10000000 is
// refused even with --plain-header, which takes away the blanks but not the limit. Inserted lines
// stay padded under both options.
INSTANTIATE_TEST_SUITE_P(
    Options, Runs,
    ::testing::Values(
        command("the_file_alone", {"multi.cif"}, {{"multi.cif", one_block}}, {{"1.cif", "data_1\n" + body}}),
        command("first_number", {"-n", "5", "multi.cif"}, {{"multi.cif", one_block}}, {{"5.cif", "data_5\n" + body}}),
        command("first_number_long_with_a_sign_and_blanks", {"--first= -5 ", "multi.cif"},
                {{"multi.cif", one_block}}, {{"-5.cif", "data_-5\n" + body}}),
        command("an_empty_first_number_is_zero", {"--first=", "multi.cif"}, {{"multi.cif", one_block}},
                {{"0.cif", "data_0\n" + body}}),
        // The numbers are as wide as they need to be.
        command("numbers_past_seven_digits", {"-n", "9999999", "multi.cif"}, {{"multi.cif", two_blocks}},
                {{"9999999.cif", "data_9999999\n" + body},
                 {"10000000.cif", "data_10000000\n_chemical_formula_sum 'D'\n"}}),
        command("numbers_past_32_bits", {"-n", "2147483647", "multi.cif"}, {{"multi.cif", two_blocks}},
                {{"2147483647.cif", "data_2147483647\n" + body},
                 {"2147483648.cif", "data_2147483648\n_chemical_formula_sum 'D'\n"}}),
        // -i lines first, in order, then the file's, each exactly as given.
        command("inserted_lines", {"-i", "_journal_coden_ASTM XYZ ", "--insert-file=more.txt", "--insert=", "multi.cif"},
                {{"multi.cif", one_block}, {"more.txt", "first\r\n" + std::string(90, 'L') + "\nlast"}},
                {{"1.cif", "data_1\n_journal_coden_ASTM XYZ \n\nfirst\n" + std::string(90, 'L') + "\nlast\n" + body}}),
        command("into_a_folder", {"-C", "out", "multi.cif"}, {{"multi.cif", one_block}, {"out/notes.txt", "mine\n"}},
                {{"out/1.cif", "data_1\n" + body}}),
        // Alone it changes nothing: the header has no blanks already.
        command("plain_header", {"--plain-header", "--first=-5", "multi.cif"}, {{"multi.cif", two_blocks}},
                {{"-5.cif", "data_-5\n" + body}, {"-4.cif", "data_-4\n_chemical_formula_sum 'D'\n"}}),
        // --classic: the dialogue's forms, the number in 7 columns and inserted lines of 80.
        command("classic", {"--classic", "-n", "-5", "-i", "_journal_coden_ASTM XYZ", "--insert-file=more.txt", "multi.cif"},
                {{"multi.cif", one_block}, {"more.txt", "first\r\n" + std::string(90, 'L') + "\n"}},
                {{"-5.cif", "data_     -5\n" + padded("_journal_coden_ASTM XYZ") + "\n" + padded("first") + "\n" +
                                std::string(80, 'L') + "\n" + body}}),
        failing(command("classic_past_seven_digits", {"--classic", "-n", "9999999", "multi.cif"},
                        {{"multi.cif", two_blocks}}, {{"9999999.cif", "data_9999999\n" + body}},
                        "cifsplit: block number 10000000 does not fit in 7 columns\n")),
        command("classic_plain_header", {"--classic", "--plain-header", "--first=-5", "-i", "x", "multi.cif"},
                {{"multi.cif", two_blocks}},
                {{"-5.cif", "data_-5\n" + padded("x") + "\n" + body},
                 {"-4.cif", "data_-4\n" + padded("x") + "\n_chemical_formula_sum 'D'\n"}}),
        failing(command("classic_plain_header_past_seven_digits", {"--plain-header", "-n", "10000000", "--classic", "multi.cif"},
                        {{"multi.cif", one_block}}, {}, "cifsplit: block number 10000000 does not fit in 7 columns\n")),
        // Only whole files are listed: the one cut short is named in the report.
        failing(command("verbose_after_an_error", {"-v", "multi.cif"},
                        {{"multi.cif", one_block + "data_y\n_cell_length_b 6.0\n_publ_section_comment\n;\ncut"}},
                        {{"1.cif", "data_1\n" + body}, {"2.cif", "data_2\n_cell_length_b 6.0\n"}},
                        "1.cif: line 1 data_x\ncifsplit: unexpected end of file in 'multi.cif'; 2.cif is incomplete\n")),
        // A block without a chemical item goes into the file of the next.
        command("verbose", {"-v", "multi.cif"},
                {{"multi.cif", "data_pub\n_journal_name_full 'J'\ndata_x\n_chemical_formula_sum 'C'\n\ndata_y\n"
                               "_chemical_formula_sum 'D'\n"}},
                {{"1.cif", "data_1\n_journal_name_full 'J'\n_chemical_formula_sum 'C'\n"},
                 {"2.cif", "data_2\n_journal_name_full 'J'\n_chemical_formula_sum 'D'\n"}},
                "1.cif: line 1 data_pub, line 3 data_x\n2.cif: line 6 data_y\n"
                "cifsplit: 1 input, 2 files written, 1 block joined\n"),
        // Reports name the files with their folder; only the files made are listed.
        [] {
            RunCase c = command("verbose_into_a_folder_with_a_taken_name", {"-v", "-C", "out", "multi.cif"},
                                {{"multi.cif", two_blocks}, {"out/2.cif", "mine\n"}},
                                {{"out/1.cif", "data_1\n" + body}},
                                "out/1.cif: line 1 data_x\ncifsplit: cannot create 'out/2.cif': File exists\n");
            c.status = 1;
            return c;
        }(),
        // A folder given with its slash is named with one.
        [] {
            // Differs from the case before it only in "out/" for "out". The expected report is the
            // same to the letter, so joining folder and name must not give out//1.cif.
            RunCase c = command("verbose_into_a_folder_given_with_a_slash", {"-v", "-C", "out/", "multi.cif"},
                                {{"multi.cif", two_blocks}, {"out/2.cif", "mine\n"}},
                                {{"out/1.cif", "data_1\n" + body}},
                                "out/1.cif: line 1 data_x\ncifsplit: cannot create 'out/2.cif': File exists\n");
            c.status = 1;
            return c;
        }(),
        command("a_long_name_in_another_folder", {"in/" + std::string(40, 'n') + ".cif"},
                {{"in/" + std::string(40, 'n') + ".cif", one_block}}, {{"1.cif", "data_1\n" + body}})),
    case_name);

// A function of its own because command leaves the answers empty, and here they carry the input
// that "-" reads.
RunCase from_standard_input()
{
    RunCase c = command("standard_input", {"-"}, {}, {{"1.cif", "data_1\n" + body}});
    c.answers = one_block;
    return c;
}

// A case that must end with status 1, a report of one line and no file made. The hint to --help is
// left out, which together with the status sets it apart from usage_error. The caller gives the
// folder's content, since these errors come from what is or is not there.
RunCase io_error(const char* name, std::vector<std::string> arguments, Folder before, const std::string& report)
{
    RunCase c = command(name, std::move(arguments), std::move(before), {}, "cifsplit: " + report + "\n");
    c.status = 1;
    return c;
}

// A name that ends in a slash, as "in/", makes a folder. Standard input is empty in
// the_end_of_standard_input_at_once, and that is reported as an unexpected end of file, not as a
// missing data block. The 300 letters are past the 255 bytes that common file systems allow in one
// name, so the system answers "File name too long" and the status is 1, where a folder that does
// not exist gives 2.
INSTANTIATE_TEST_SUITE_P(
    Input, Runs,
    ::testing::Values(from_standard_input(),
                      io_error("a_missing_input", {"nope.cif"}, {},
                               "cannot open 'nope.cif': No such file or directory"),
                      io_error("a_folder_as_input", {"in"}, {{"in/", ""}}, "cannot read 'in': Is a directory"),
                      io_error("a_missing_insert_file", {"--insert-file=nope.txt", "multi.cif"},
                               {{"multi.cif", one_block}}, "cannot open 'nope.txt': No such file or directory"),
                      io_error("the_end_of_standard_input_at_once", {"-"}, {},
                               "unexpected end of file in 'standard input'"),
                      // Only a folder that is not there, or no folder, is the user's mistake.
                      io_error("a_folder_name_too_long", {"-C", std::string(300, 'd'), "multi.cif"},
                               {{"multi.cif", one_block}},
                               "cannot use the folder '" + std::string(300, 'd') + "': File name too long")),
    case_name);

// A long option may be shortened while one option alone fits: --ver fits both --verbose and
// --version and is refused here, while --verb is taken as --verbose among the refused options
// below. The value of -n is checked in two steps with reports of their own: 1x is no number,
// 99999999999 is one but too large.
INSTANTIATE_TEST_SUITE_P(
    UsageErrors, Runs,
    ::testing::Values(usage_error("an_unknown_option", {"-x", "multi.cif"}, "unknown option '-x'"),
                      usage_error("an_unknown_long_option", {"--bogus=1", "multi.cif"}, "unknown option '--bogus'"),
                      usage_error("a_missing_value", {"multi.cif", "-n"}, "option '-n' needs a value"),
                      usage_error("a_missing_long_value", {"multi.cif", "--first"}, "option '--first' needs a value"),
                      usage_error("a_value_for_a_switch", {"--plain-header=3", "multi.cif"},
                                  "option '--plain-header' takes no value"),
                      usage_error("an_ambiguous_option", {"--ver", "multi.cif"}, "option '--ver' is ambiguous"),
                      usage_error("no_number", {"-n", "1x", "multi.cif"}, "-n: '1x' is not a whole number"),
                      usage_error("a_number_out_of_range", {"-n", "99999999999", "multi.cif"},
                                  "-n: '99999999999' is out of range"),
                      usage_error("no_file", {"-n", "1"}, "no input file named"),
                      usage_error("standard_input_twice", {"-", "multi.cif", "-"},
                                  "standard input ('-') may be named once only"),
                      usage_error("a_missing_folder", {"-C", "nowhere", "multi.cif"},
                                  "cannot use the folder 'nowhere': No such file or directory"),
                      usage_error("a_file_as_folder", {"-C", "a-file", "multi.cif"},
                                  "cannot use the folder 'a-file': Not a directory"),
                      // It would put a second line, say a data_ line, into every file.
                      usage_error("an_inserted_line_with_a_line_feed", {"-i", "A\ndata_b", "multi.cif"},
                                  "an inserted line holds a line end"),
                      usage_error("an_inserted_line_with_a_carriage_return", {"--insert=A\rdata_b", "multi.cif"},
                                  "an inserted line holds a line end")),
    case_name);

// The option named is the one refused, in the element being read: a group
// of letters is read one letter at a time, and inputs are stepped over.
INSTANTIATE_TEST_SUITE_P(
    RefusedOptions, Runs,
    ::testing::Values(usage_error("a_group_after_a_long_option", {"--verbose", "-xv", "multi.cif"},
                                  "unknown option '-x'"),
                      usage_error("the_last_of_a_group", {"-vx", "multi.cif"}, "unknown option '-x'"),
                      usage_error("a_group_after_an_input", {"multi.cif", "-vxv"}, "unknown option '-x'"),
                      usage_error("a_group_after_a_long_option_and_its_value", {"--first", "1", "-x"},
                                  "unknown option '-x'"),
                      usage_error("a_value_missing_at_the_end_of_a_group", {"--verbose", "-vn"},
                                  "option '-n' needs a value"),
                      usage_error("a_long_option_after_a_group", {"-v", "multi.cif", "--verb=1"},
                                  "option '--verbose' takes no value"),
                      usage_error("an_unknown_long_option_after_a_group", {"-vC", "out", "--bogus"},
                                  "unknown option '--bogus'"),
                      // A report is one line, whatever was typed.
                      usage_error("an_option_with_a_line_feed", {"--a\nb", "multi.cif"}, "unknown option '--a\\nb'"),
                      usage_error("a_letter_that_is_a_control_character", {"-v\x01", "multi.cif"},
                                  "unknown option '-\\x01'"),
                      usage_error("a_number_with_a_line_feed", {"-n", "1\n2", "multi.cif"},
                                  "-n: '1\\n2' is not a whole number")),
    case_name);

// A name is written in a report as the tables write it, so that a report is
// one line: LF, tab and backslash as \n, \t and \\, other control bytes as
// \x1b, and the bytes of UTF-8 as they are.
const std::string odd_name = "a\nb\tc\\d\x1b\x7f\r\xc3\xa9.cif";
// Has to match odd_name byte for byte under those rules. The carriage return has no short form and
// becomes \x0d, and the delete character counts as a control byte. In both literals a hex escape
// takes in every hex digit that follows it, so a letter from a to f or a digit must not be put
// directly after \xa9.
const std::string odd_shown = "a\\nb\\tc\\\\d\\x1b\\x7f\\x0d\xc3\xa9.cif";

// The keys of the folders hold the raw bytes, since the files on disk keep their real names; the
// escaped forms stand in the reports only. The block's name is escaped as well, as the escape
// character after data_ shows. In an_unfinished_file the one item of the block is the one cut
// short, so the file left behind holds its header alone.
INSTANTIATE_TEST_SUITE_P(
    NamesInReports, Runs,
    ::testing::Values(
        io_error("an_input_that_cannot_be_opened", {odd_name}, {},
                 "cannot open '" + odd_shown + "': No such file or directory"),
        io_error("an_input_without_a_block", {odd_name}, {{odd_name, "_cell_length_a 5.0\n"}},
                 "no data block to split in '" + odd_shown + "'"),
        io_error("a_folder_for_the_outputs", {"-C", "o\tut", "multi.cif"},
                 {{"multi.cif", one_block}, {"o\tut/1.cif", "mine\n"}},
                 "cannot create 'o\\tut/1.cif': File exists"),
        io_error("an_insert_file", {"--insert-file=" + odd_name, "multi.cif"}, {{"multi.cif", one_block}},
                 "cannot open '" + odd_shown + "': No such file or directory"),
        io_error("a_table", {"--manifest=" + odd_name, "multi.cif"}, {{"multi.cif", one_block}, {odd_name, ""}},
                 "cannot create '" + odd_shown + "': File exists"),
        command("the_verbose_lines", {"-v", "-C", "o\tut", odd_name, odd_name},
                {{odd_name, "data_\x1b\n" + body}, {"o\tut/notes", ""}},
                {{"o\tut/1.cif", "data_1\n" + body}, {"o\tut/2.cif", "data_2\n" + body}},
                "o\\tut/1.cif: " + odd_shown + " line 1 data_\\x1b\n"
                "o\\tut/2.cif: " + odd_shown + " line 1 data_\\x1b\n"
                "cifsplit: 2 inputs, 2 files written, 0 blocks joined\n"),
        // The file a block was cut short in.
        failing(command("an_unfinished_file", {"-C", "o\nut", "multi.cif"},
                        {{"multi.cif", "data_x\n_publ_section_comment\n;\ncut"}, {"o\nut/notes", ""}},
                        {{"o\nut/1.cif", "data_1\n"}},
                        "cifsplit: unexpected end of file in 'multi.cif'; o\\nut/1.cif is incomplete\n"))),
    case_name);

// The counterpart of a_missing_folder: the folder is there but may not be reached, so the status
// is 1 and no hint to --help follows. It is no case of Runs because it has to change permissions
// around the run.
TEST(CommandLine, AFolderThatCannotBeSearchedIsNoUsageError)
{
    // Permission bits do not stop root, so the run would find the folder and the expected error
    // would not come.
    if (geteuid() == 0)
        GTEST_SKIP() << "root searches any folder";
    namespace fs = std::filesystem;
    // mkdtemp writes the name it chose over the six X in place, so the string must be one that can
    // be changed, and the path may be taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "cifsplit-locked-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path work = pattern;
    // The run's own folder beside the locked one, which is not read back.
    write_folder(work, {{"run/multi.cif", one_block}, {"locked/out/", ""}});
    // The parent is locked, not out itself: without search permission on it, looking up locked/out
    // fails with "Permission denied" although the folder exists.
    fs::permissions(work / "locked", fs::perms::none);
    RunOptions options;
    // The run works in a folder that is already filled, so it is given no files to write. The path
    // after -C is relative to this folder and leads out of it to the locked one beside it.
    options.folder = work / "run";
    options.arguments = {"-C", "../locked/out", "multi.cif"};
    const RunResult run = run_cifsplit({}, "", options);
    // The permissions must be back before remove_all, which could not go into the locked folder
    // otherwise and would throw.
    fs::permissions(work / "locked", fs::perms::owner_all);
    fs::remove_all(work);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cifsplit: cannot use the folder '../locked/out': Permission denied\n");
    // The input is still as it was and no output stands beside it.
    EXPECT_EQ(run.files, (Folder{{"multi.cif", one_block}}));
}

// A good input is named with each option, and the one file left afterwards is that input: help and
// version end the run with status 0 before anything is split.
TEST(CommandLine, HelpAndVersionGoToStandardOutput)
{
    for (const char* option : {"-h", "--help", "-V", "--version"}) {
        SCOPED_TRACE(option);
        RunOptions options;
        options.arguments = {option, "multi.cif"};
        const RunResult run = run_cifsplit({{"multi.cif", one_block}}, "", options);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.files.size(), 1u);
        // Finds the help options by a letter: the second character of -h, the third of --help. For
        // -V the third is the terminating zero, which may be read, and for --version it is 'v', so
        // both go to the other branch.
        if (option[1] == 'h' || option[2] == 'h') {
            EXPECT_TRUE(run.out.starts_with("Usage: cifsplit [OPTION]... FILE...\n")) << run.out;
            // The last entry is no option but part of the text on the exit status, which must
            // mention the 3 of a file refused by --check.
            for (const char* name : {"--first", "--insert", "--insert-file", "--directory", "--classic",
                                     "--plain-header", "--check", "--verbose", "--help", "--version",
                                     "3 when --check"})
                EXPECT_NE(run.out.find(name), std::string::npos) << name;
            // Where the manual page is, installed and in a clone.
            EXPECT_TRUE(run.out.ends_with("\nThe manual page tells what is removed, rewritten and carried over:\n"
                                          "man cifsplit once installed, man -l man/cifsplit.1 in the source "
                                          "folder.\n"))
                << run.out;
        } else {
            // The whole output is compared, so the version is one line with nothing before or
            // after it.
            EXPECT_EQ(run.out, std::string("cifsplit ") + CIFSPLIT_VERSION + "\n");
        }
    }
}

}  // namespace
}  // namespace cifsplit::testing

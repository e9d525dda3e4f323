// Several inputs in one run, and --check: each finished file read back by a CIF reader.

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/harness.h"

namespace cifsplit::testing {
namespace {

const std::string formula_c = "_chemical_formula_sum 'C'\n";
const std::string formula_d = "_chemical_formula_sum 'D'\n";
const std::string two_blocks = "data_x\n" + formula_c + "data_y\n" + formula_d;
const std::string one_block = "data_z\n" + formula_d;
// Cut short inside a text field: the end-of-file error.
const std::string cut_in_a_field = "data_w\n" + formula_c + "_publ_section_comment\n;\nno end\n";

RunCase batch(const char* name, std::vector<std::string> arguments, Folder before, Folder created, int status = 0,
              std::string err = "")
{
    RunCase c{.name = name, .before = std::move(before), .answers = "", .created = std::move(created),
              .status = status, .err = std::move(err), .out = ""};
    c.options.arguments = std::move(arguments);
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    SeveralInputs, Runs,
    ::testing::Values(
        batch("numbered_on_from_input_to_input", {"-n", "5", "a.cif", "b.cif", "a.cif"},
              {{"a.cif", two_blocks}, {"b.cif", one_block}},
              {{"5.cif", "data_5\n" + formula_c}, {"6.cif", "data_6\n" + formula_d},
               {"7.cif", "data_7\n" + formula_d}, {"8.cif", "data_8\n" + formula_c},
               {"9.cif", "data_9\n" + formula_d}}),
        // A header-only block at the end of an input has a file of its own; the
        // next input's first block, chemical from its start, gets no header.
        batch("no_header_passes_to_the_next_input", {"a.cif", "b.cif"},
              {{"a.cif", "data_x\n" + formula_c + "data_pub\n_journal_name_full 'J'\n_publ_author_name 'A'\n"},
               {"b.cif", one_block}},
              {{"1.cif", "data_1\n" + formula_c},
               {"2.cif", "data_2\n_journal_name_full 'J'\n_publ_author_name 'A'\n"},
               {"3.cif", "data_3\n" + formula_d}}),
        [] {
            RunCase c = batch("standard_input_among_files", {"a.cif", "-", "b.cif"},
                              {{"a.cif", one_block}, {"b.cif", one_block}},
                              {{"1.cif", "data_1\n" + formula_d}, {"2.cif", "data_2\n" + formula_c},
                               {"3.cif", "data_3\n" + formula_d}});
            c.answers = "data_s\n" + formula_c;
            return c;
        }(),
        // Every input is checked before anything is written.
        batch("an_input_that_cannot_be_opened", {"a.cif", "nope.cif", "b.cif"},
              {{"a.cif", two_blocks}, {"b.cif", one_block}}, {}, 1,
              "cifsplit: cannot open 'nope.cif': No such file or directory\n"),
        batch("a_folder_among_the_inputs", {"a.cif", "in"}, {{"a.cif", two_blocks}, {"in/", ""}}, {}, 1,
              "cifsplit: cannot read 'in': Is a directory\n"),
        // The files before the error are whole, what was written of the one it
        // cut short stays, and the inputs after it are not read.
        batch("an_error_in_the_second_input", {"a.cif", "b.cif", "a.cif"},
              {{"a.cif", two_blocks}, {"b.cif", cut_in_a_field}},
              {{"1.cif", "data_1\n" + formula_c}, {"2.cif", "data_2\n" + formula_d},
               {"3.cif", "data_3\n" + formula_c}},
              1, "cifsplit: unexpected end of file in 'b.cif'; 3.cif is incomplete\n"),
        batch("no_block_in_the_second_input", {"a.cif", "notes.txt", "a.cif"},
              {{"a.cif", two_blocks}, {"notes.txt", "no blocks here\n"}},
              {{"1.cif", "data_1\n" + formula_c}, {"2.cif", "data_2\n" + formula_d}}, 1,
              "cifsplit: no data block to split in 'notes.txt'\n"),
        [] {
            RunCase c = batch("verbose_names_each_input", {"-v", "-C", "out", "a.cif", "-"},
                              {{"a.cif", two_blocks}, {"out/notes.txt", ""}},
                              {{"out/1.cif", "data_1\n" + formula_c}, {"out/2.cif", "data_2\n" + formula_d},
                               {"out/3.cif", "data_3\n_journal_name_full 'J'\n" + formula_d}},
                              0,
                              "out/1.cif: a.cif line 1 data_x\nout/2.cif: a.cif line 3 data_y\n"
                              "out/3.cif: - line 1 data_pub, line 3 data_q\n"
                              "cifsplit: 2 inputs, 3 files written, 1 block joined\n");
            c.answers = "data_pub\n_journal_name_full 'J'\ndata_q\n" + formula_d;
            return c;
        }()),
    case_name);

// A folder of its own for a test, beside the harness's.
std::filesystem::path new_folder(const char* stem)
{
    std::string name = (std::filesystem::temp_directory_path() / stem).string() + "-XXXXXX";
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("mkdtemp: " + name);
    return name;
}

// A FIFO is only looked at before the run: opening it would wait for a
// writer, and the missing input after it must be reported first.
TEST(SeveralInputs, AFifoIsNotOpenedByTheCheck)
{
    const std::filesystem::path folder = new_folder("cifsplit-fifo-check");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    // Outside the folder of the run, which the harness reads afterwards.
    RunOptions options;
    options.arguments = {(folder / "pipe").string(), "nope.cif"};
    const RunResult run = run_cifsplit({}, "", options);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cifsplit: cannot open 'nope.cif': No such file or directory\n");
    EXPECT_EQ(run.files.size(), 0u);
}

std::string journal_lines(int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "_journal_line_" + std::to_string(i) + "\n";
    return lines;
}

// Each file is read back; one the reader refuses is reported and the run goes on.
const std::string duplicate_tag = "data_x\n" + formula_c + "_cell_length_a 5\n_cell_length_a 6\n";

INSTANTIATE_TEST_SUITE_P(
    Check, Runs,
    ::testing::Values(
        batch("files_the_reader_takes", {"--check", "a.cif"}, {{"a.cif", two_blocks}},
              {{"1.cif", "data_1\n" + formula_c}, {"2.cif", "data_2\n" + formula_d}}),
        batch("files_the_reader_takes_in_the_classic_form", {"--check", "--classic", "-i", "_journal_coden_ASTM X", "a.cif"},
              {{"a.cif", "data_x\n" + formula_c}},
              {{"1.cif", "data_      1\n_journal_coden_ASTM X" + std::string(59, ' ') + "\n" + formula_c}}),
        batch("a_refused_file_is_reported_and_the_run_goes_on", {"--check", "-C", "out", "a.cif", "b.cif"},
              {{"a.cif", duplicate_tag}, {"b.cif", one_block}, {"out/notes.txt", ""}},
              {{"out/1.cif", "data_1\n" + formula_c + "_cell_length_a 5\n_cell_length_a 6\n"},
               {"out/2.cif", "data_2\n" + formula_d}},
              3, "cifsplit: out/1.cif is not valid CIF: out/1.cif:4 in data_1: duplicate tag _cell_length_a\n"),
        // The reader is told the header's line as "data_N", with its columns.
        batch("refused_in_the_classic_form", {"--check", "--classic", "a.cif"},
              {{"a.cif", "data_x\n" + formula_c + "_cell_length_a '5\n"}},
              {{"1.cif", "data_      1\n" + formula_c + "_cell_length_a '5\n"}}, 3,
              "cifsplit: 1.cif is not valid CIF: 1.cif:3:18: unterminated 'string'\n"),
        // An error of the run's own comes first: the status is 1.
        batch("an_error_after_a_refused_file", {"--check", "a.cif", "b.cif"},
              {{"a.cif", duplicate_tag}, {"b.cif", cut_in_a_field}},
              {{"1.cif", "data_1\n" + formula_c + "_cell_length_a 5\n_cell_length_a 6\n"},
               {"2.cif", "data_2\n" + formula_c}},
              1,
              "cifsplit: 1.cif is not valid CIF: 1.cif:4 in data_1: duplicate tag _cell_length_a\n"
              "cifsplit: unexpected end of file in 'b.cif'; 2.cif is incomplete\n"),
        // A file an error cuts short is not read back: one error, one line.
        batch("not_the_file_an_error_cuts_short", {"--check", "a.cif"},
              {{"a.cif", duplicate_tag + "_publ_section_comment\n;\nno end\n"}},
              {{"1.cif", "data_1\n" + formula_c + "_cell_length_a 5\n_cell_length_a 6\n"}}, 1,
              "cifsplit: unexpected end of file in 'a.cif'; 1.cif is incomplete\n"),
        // Nor one a header overflow cuts short (its tags have no values); the
        // report of a whole file before it still comes first.
        [] {
            RunCase c = batch("not_the_file_a_header_overflow_cuts_short", {"--check", "a.cif"},
                              {{"a.cif", duplicate_tag + "data_h\n" + journal_lines(501) + formula_d}},
                              {{"1.cif", "data_1\n" + formula_c + "_cell_length_a 5\n_cell_length_a 6\n"},
                               {"2.cif", "data_2\n" + journal_lines(501)}},
                              1,
                              "cifsplit: 1.cif is not valid CIF: 1.cif:4 in data_1: duplicate tag _cell_length_a\n"
                              "cifsplit: a publication header of more than 500 lines in 'a.cif'; 2.cif is incomplete\n");
            c.out = " ntm > 500...\n";
            return c;
        }()),
    case_name);

// The reader is a module of its own: a program without it refuses --check
// before it writes anything, and runs as ever without --check.
TEST(Check, AProgramWithoutItsReaderSaysSoBeforeItWrites)
{
    const std::filesystem::path folder = new_folder("cifsplit-no-reader");
    const std::filesystem::path program = folder / "cifsplit";
    std::filesystem::copy_file(CIFSPLIT_BINARY, program);
    RunOptions options;
    options.program = program.string();
    options.arguments = {"--check", "--manifest=list.tsv", "a.cif"};
    const RunResult refused = run_cifsplit({{"a.cif", two_blocks}}, "", options);
    options.arguments = {"a.cif"};
    const RunResult unchecked = run_cifsplit({{"a.cif", two_blocks}}, "", options);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "cifsplit: cannot load the CIF reader of --check '" + folder.string() + "/" +
                               CIFSPLIT_CIF_READER_DIR "/cifsplit-check.so': cannot open shared object file: "
                               "No such file or directory\n");
    EXPECT_EQ(refused.files, (Folder{{"a.cif", two_blocks}}));
    EXPECT_EQ(unchecked.status, 0) << unchecked.err;
    EXPECT_EQ(unchecked.files.size(), 3u);
}

// The module is looked for from the program's own folder alone: where the
// system does not tell it (no /proc), a file where the install path would
// lead from the working folder is not loaded in its place.
TEST(Check, WithoutProcTheReaderIsNotLookedForFromTheWorkingFolder)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime finds the program's stack through /proc";
#endif
    if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "needs root and unshare(1) for a mount namespace";
    const std::string script =
        std::string("mount -t tmpfs none /proc && cd run && exec ") + CIFSPLIT_BINARY + " --check ../a.cif";
    RunOptions options;
    options.program = "/usr/bin/unshare";
    options.arguments = {"-m", "sh", "-c", script};
    // CIFSPLIT_CIF_READER_DIR begins with "../": from run/, this folder.
    const std::string planted = std::string(CIFSPLIT_CIF_READER_DIR).substr(3) + "/cifsplit-check.so";
    const Folder before{{"a.cif", two_blocks}, {planted, "not a module"}, {"run/", ""}};
    const RunResult run = run_cifsplit(before, "", options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cifsplit: cannot load the CIF reader of --check: the program's own folder is unknown "
                       "('/proc/self/exe' cannot be read)\n");
    EXPECT_EQ(run.files, before);
}

// The manifest: a row for each input block of each finished file, as the
// files are closed, so that after an error it lists exactly the whole files.
const std::string manifest_head = "file\tinput\tline\tblock\n";

INSTANTIATE_TEST_SUITE_P(
    Manifest, Runs,
    ::testing::Values(
        // A merged block has its own row; the path is the working folder's, not -C's.
        batch("rows_for_every_block_of_every_input", {"--manifest=m.tsv", "-C", "out", "-n", "7", "a.cif", "b.cif"},
              {{"a.cif", "data_pub\n_journal_name_full 'J'\n" + two_blocks}, {"b.cif", one_block}, {"out/notes.txt", ""}},
              {{"out/7.cif", "data_7\n_journal_name_full 'J'\n" + formula_c},
               {"out/8.cif", "data_8\n_journal_name_full 'J'\n" + formula_d},
               {"out/9.cif", "data_9\n" + formula_d},
               {"m.tsv", manifest_head + "out/7.cif\ta.cif\t1\tpub\nout/7.cif\ta.cif\t3\tx\n"
                                         "out/8.cif\ta.cif\t5\ty\nout/9.cif\tb.cif\t1\tz\n"}}),
        // The name whole, past column 80; a backslash in a field is escaped.
        [] {
            const std::string name = "data_" + std::string(90, 'n') + "\\x";
            RunCase c = batch("a_long_name_and_standard_input", {"--manifest=-", "-"}, {},
                              {{"1.cif", "data_1\n" + formula_c}});
            c.answers = name + "\n" + formula_c;
            c.out = manifest_head + "1.cif\t-\t1\t" + std::string(90, 'n') + "\\\\x\n";
            return c;
        }(),
        batch("only_whole_files_after_an_error", {"--manifest=m.tsv", "a.cif", "b.cif"},
              {{"a.cif", two_blocks}, {"b.cif", cut_in_a_field}},
              {{"1.cif", "data_1\n" + formula_c}, {"2.cif", "data_2\n" + formula_d},
               {"3.cif", "data_3\n" + formula_c},
               {"m.tsv", manifest_head + "1.cif\ta.cif\t1\tx\n2.cif\ta.cif\t3\ty\n"}},
              1, "cifsplit: unexpected end of file in 'b.cif'; 3.cif is incomplete\n"),
        // The record of removed lines names standard input as the manifest does.
        [] {
            RunCase c = batch("removed_lines_of_standard_input", {"--removed=r.tsv", "a.cif", "-"},
                              {{"a.cif", one_block}},
                              {{"1.cif", "data_1\n" + formula_d}, {"2.cif", "data_2\n" + formula_c},
                               {"r.tsv", "file\tinput\tline\treason\ttext\n"
                                         "2.cif\t-\t2\tblock start\t_audit_creation_method x\n"}});
            c.answers = "data_s\n_audit_creation_method x\n" + formula_c;
            return c;
        }(),
        // Made new, as the files are, before anything is written.
        batch("a_manifest_that_exists", {"--manifest=m.tsv", "a.cif"}, {{"a.cif", two_blocks}, {"m.tsv", "mine\n"}},
              {}, 1, "cifsplit: cannot create 'm.tsv': File exists\n"),
        // A run that cannot begin leaves no table behind.
        batch("a_taken_record_leaves_no_manifest", {"--manifest=m.tsv", "--removed=r.tsv", "a.cif"},
              {{"a.cif", two_blocks}, {"r.tsv", "mine\n"}}, {}, 1, "cifsplit: cannot create 'r.tsv': File exists\n"),
        // The file a header overflow cuts short is closed, but not listed as whole.
        [] {
            RunCase c = batch("not_the_file_a_header_overflow_cuts_short", {"-v", "--manifest=m.tsv", "a.cif"},
                              {{"a.cif", "data_a\n" + formula_c + "data_h\n" + journal_lines(501) + formula_d}},
                              {{"1.cif", "data_1\n" + formula_c}, {"2.cif", "data_2\n" + journal_lines(501)},
                               {"m.tsv", manifest_head + "1.cif\ta.cif\t1\ta\n"}},
                              1,
                              "1.cif: line 1 data_a\n"
                              "cifsplit: a publication header of more than 500 lines in 'a.cif'; 2.cif is incomplete\n");
            c.out = " ntm > 500...\n";
            return c;
        }(),
        // A table on standard output is all that goes there.
        [] {
            RunCase c = batch("no_overflow_message_in_a_table", {"--manifest=-", "a.cif"},
                              {{"a.cif", "data_a\n" + formula_c + "data_h\n" + journal_lines(501) + formula_d}},
                              {{"1.cif", "data_1\n" + formula_c}, {"2.cif", "data_2\n" + journal_lines(501)}}, 1,
                              "cifsplit: a publication header of more than 500 lines in 'a.cif'; 2.cif is incomplete\n");
            c.out = manifest_head + "1.cif\ta.cif\t1\ta\n";
            return c;
        }(),
        // A name is ended by a blank, also one in the last columns before a long line's rest.
        batch("a_name_ended_by_blanks_before_column_80", {"--manifest=m.tsv", "a.cif"},
              {{"a.cif", "data_" + std::string(73, 'a') + "  x\n" + formula_c}},
              {{"1.cif", "data_1\n" + formula_c}, {"m.tsv", manifest_head + "1.cif\ta.cif\t1\t" + std::string(73, 'a') + "\n"}}),
        batch("two_tables_on_standard_output", {"--manifest=-", "--removed=-", "a.cif"}, {{"a.cif", two_blocks}}, {},
              2,
              "cifsplit: '--manifest=-' and '--removed=-' both write to standard output\n"
              "Try 'cifsplit --help'.\n")),
    case_name);

// A table the run would write over a file it made itself is refused before
// anything is made: one file by two names, or a name the outputs may take.
RunCase collision(const char* name, std::vector<std::string> arguments, const std::string& report)
{
    return batch(name, std::move(arguments), {{"a.cif", two_blocks}, {"out/", ""}, {"here", "-> ."}}, {}, 2,
                 "cifsplit: " + report + "\nTry 'cifsplit --help'.\n");
}

const std::string same_file = "'--manifest' and '--removed' name the same file";

INSTANTIATE_TEST_SUITE_P(
    TablePlaces, Runs,
    ::testing::Values(
        collision("one_table_by_two_names", {"--manifest=x.tsv", "--removed=./x.tsv", "a.cif"}, same_file),
        collision("one_table_through_a_link_to_its_folder", {"--removed=here/out/x.tsv", "--manifest=out/x.tsv", "a.cif"},
                  same_file),
        collision("a_table_where_an_output_goes", {"-C", "out", "--manifest=out/2.cif", "a.cif"},
                  "'--manifest' names 'out/2.cif', a name that the output files may take"),
        collision("a_table_where_a_later_output_goes", {"--removed=./here/1000.cif", "a.cif"},
                  "'--removed' names './here/1000.cif', a name that the output files may take"),
        collision("a_table_where_a_negative_number_goes", {"-n", "-3", "-C", "here/out", "--removed=out/-1.cif", "a.cif"},
                  "'--removed' names 'out/-1.cif', a name that the output files may take"),
        collision("a_table_where_the_first_output_goes", {"-n", "0", "--manifest=0.cif", "a.cif"},
                  "'--manifest' names '0.cif', a name that the output files may take"),
        // Names no output takes: a number before the first, a leading zero or
        // sign, another folder.
        batch("tables_beside_the_outputs", {"-C", "out", "--manifest=out/0.cif", "--removed=out/+1.cif", "a.cif"},
              {{"a.cif", two_blocks}, {"out/notes", ""}},
              {{"out/1.cif", "data_1\n" + formula_c}, {"out/2.cif", "data_2\n" + formula_d},
               {"out/0.cif", manifest_head + "out/1.cif\ta.cif\t1\tx\nout/2.cif\ta.cif\t3\ty\n"},
               {"out/+1.cif", "file\tinput\tline\treason\ttext\n"}}),
        // A template names the outputs otherwise: the table's name is free.
        batch("a_table_under_a_number_that_the_template_does_not_give", {"--name=x{n}.cif", "--manifest=1.cif", "a.cif"},
              {{"a.cif", two_blocks}},
              {{"x1.cif", "data_1\n" + formula_c}, {"x2.cif", "data_2\n" + formula_d},
               {"1.cif", manifest_head + "x1.cif\ta.cif\t1\tx\nx2.cif\ta.cif\t3\ty\n"}}),
        batch("a_table_named_as_an_output_in_another_folder", {"--manifest=out/1.cif", "--removed=01.cif", "a.cif"},
              {{"a.cif", two_blocks}, {"out/notes", ""}},
              {{"1.cif", "data_1\n" + formula_c}, {"2.cif", "data_2\n" + formula_d},
               {"out/1.cif", manifest_head + "1.cif\ta.cif\t1\tx\n2.cif\ta.cif\t3\ty\n"},
               {"01.cif", "file\tinput\tline\treason\ttext\n"}})),
    case_name);

// After an interrupt the manifest and the list of -v name the files kept, and
// not the one removed; after a kill, whose end the program does not see, they
// name the first files kept, each of them whole.
class ListedAfterASignal : public ::testing::TestWithParam<int> {};

TEST_P(ListedAfterASignal, AreTheWholeFiles)
{
    const int signal = GetParam();
    std::string input;
    for (int i = 0; i < 200'000; ++i)
        input += "data_b" + std::to_string(i) + "\n" + formula_c;
    RunOptions options;
    options.arguments = {"-v", "--manifest=m.tsv", "a.cif"};
    options.signal = signal;
    options.signal_once_created = "1000.cif";
    const RunResult run = run_cifsplit({{"a.cif", input}}, "", options);
    ASSERT_EQ(run.status, 128 + signal) << run.err;
    const auto whole = [&](std::size_t n) {
        const std::string file = std::to_string(n) + ".cif";
        return run.files.contains(file) && run.files.at(file) == "data_" + std::to_string(n) + "\n" + formula_c;
    };
    std::size_t kept = 0;
    while (whole(kept + 1))
        ++kept;
    // The last file may be there unfinished after a kill, and only then.
    const std::size_t others = run.files.size() - 2 - kept;
    EXPECT_EQ(others, signal == SIGKILL ? others & 1 : 0) << kept << " whole files";

    const std::string& rows = run.files.at("m.tsv");
    ASSERT_TRUE(rows.starts_with(manifest_head));
    std::size_t rows_listed = 0;
    for (std::size_t at = manifest_head.size(), end; (end = rows.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::size_t n = ++rows_listed;
        ASSERT_EQ(rows.substr(at, end - at),
                  std::to_string(n) + ".cif\ta.cif\t" + std::to_string(2 * n - 1) + "\tb" + std::to_string(n - 1));
    }
    std::size_t lines_listed = 0;
    std::size_t at = 0;
    for (std::size_t end; (end = run.err.find('\n', at)) != std::string::npos && run.err[at] != 'c'; at = end + 1) {
        const std::size_t n = ++lines_listed;
        ASSERT_EQ(run.err.substr(at, end - at),
                  std::to_string(n) + ".cif: line " + std::to_string(2 * n - 1) + " data_b" + std::to_string(n - 1));
    }
    if (signal == SIGKILL) {
        EXPECT_LE(rows_listed, kept);
        EXPECT_LE(lines_listed, kept);
    } else {
        EXPECT_EQ(rows_listed, kept);
        EXPECT_EQ(lines_listed, kept);
        // The signal may come between two blocks, with no file open.
        const std::string report = run.err.substr(at);
        EXPECT_TRUE(report == "cifsplit: interrupted\n" ||
                    report == "cifsplit: interrupted; removed the unfinished '" + std::to_string(kept + 1) + ".cif'\n")
            << report;
    }
}

INSTANTIATE_TEST_SUITE_P(Manifest, ListedAfterASignal, ::testing::Values(SIGINT, SIGKILL),
                         [](const auto& info) { return info.param == SIGINT ? "interrupt" : "kill"; });

const std::string removed_head = "file\tinput\tline\treason\ttext\n";
const std::string shelx_blocks = "data_a\n" + formula_c + "_shelx_x 1\ndata_b\n" + formula_d + "_shelx_y 2\n";

// The ends of a run: the summary of -v, and nothing left of a run that made no file.
INSTANTIATE_TEST_SUITE_P(
    RunEnds, Runs,
    ::testing::Values(
        batch("the_summary_counts_every_part", {"-v", "--check", "--removed=r.tsv", "--remove=_shelx", "a.cif", "b.cif"},
              {{"a.cif", duplicate_tag}, {"b.cif", "data_pub\n_journal_name_full 'J'\n_shelx_res 1\n" + one_block}},
              {{"1.cif", "data_1\n" + formula_c + "_cell_length_a 5\n_cell_length_a 6\n"},
               {"2.cif", "data_2\n_journal_name_full 'J'\n" + formula_d},
               {"r.tsv", removed_head + "2.cif\tb.cif\t3\tremoved item\t_shelx_res 1\n"
                                        "2.cif\tb.cif\t4\tjoined block\tdata_z\n"}},
              3,
              "cifsplit: 1.cif is not valid CIF: 1.cif:4 in data_1: duplicate tag _cell_length_a\n"
              "1.cif: a.cif line 1 data_x\n2.cif: b.cif line 1 data_pub, line 4 data_z\n"
              "cifsplit: 2 inputs, 2 files written, 1 block joined, 1 file refused by --check, 2 lines in --removed\n"),
        // After an error the last line is the error's.
        batch("no_summary_after_an_error", {"-v", "a.cif", "notes.txt"}, {{"a.cif", one_block}, {"notes.txt", "x\n"}},
              {{"1.cif", "data_1\n" + formula_d}}, 1,
              "1.cif: a.cif line 1 data_z\ncifsplit: no data block to split in 'notes.txt'\n"),
        batch("no_block_leaves_no_table", {"--manifest=m.tsv", "--removed=r.tsv", "notes.txt"},
              {{"notes.txt", "no block\n"}}, {}, 1, "cifsplit: no data block to split in 'notes.txt'\n"),
        batch("a_taken_first_name_leaves_no_table", {"--manifest=m.tsv", "--removed=r.tsv", "a.cif"},
              {{"a.cif", two_blocks}, {"1.cif", "mine\n"}}, {}, 1, "cifsplit: cannot create '1.cif': File exists\n"),
        // A file made, whole or not, keeps the tables that tell of the run.
        batch("a_file_made_keeps_the_tables", {"--manifest=m.tsv", "a.cif", "notes.txt"},
              {{"a.cif", one_block}, {"notes.txt", "x\n"}},
              {{"1.cif", "data_1\n" + formula_d}, {"m.tsv", manifest_head + "1.cif\ta.cif\t1\tz\n"}}, 1,
              "cifsplit: no data block to split in 'notes.txt'\n"),
        batch("a_file_left_incomplete_keeps_the_tables", {"--manifest=m.tsv", "a.cif"}, {{"a.cif", cut_in_a_field}},
              {{"1.cif", "data_1\n" + formula_c}, {"m.tsv", manifest_head}}, 1,
              "cifsplit: unexpected end of file in 'a.cif'; 1.cif is incomplete\n"),
        // The rows of a file whose name is taken are left out; those before stay.
        batch("no_row_for_a_file_never_made", {"--remove=_shelx", "--removed=r.tsv", "a.cif"},
              {{"a.cif", shelx_blocks}, {"2.cif", "mine\n"}},
              {{"1.cif", "data_1\n" + formula_c}, {"r.tsv", removed_head + "1.cif\ta.cif\t3\tremoved item\t_shelx_x 1\n"}},
              1, "cifsplit: cannot create '2.cif': File exists\n"),
        // The same where the writer has a thread of its own and the rows of
        // the file never made pass what is held before a write.
        [] {
            std::string big = "data_a\n" + formula_c;
            std::string kept = "data_1\n" + formula_c;
            for (int i = 0; i < 4000; ++i) {
                const std::string value = "_cell_note_" + std::to_string(i) + " " + std::string(60, 'v') + "\n";
                big += value;
                kept += value;
            }
            big += "_shelx_x 1\n";
            std::string input = big + "data_b\n" + formula_d;
            for (int i = 0; i < 4000; ++i)
                input += "_shelx_y" + std::to_string(i) + " 2\n";
            RunCase c = batch("no_row_for_a_file_never_made_past_a_write", {"--remove=_shelx", "--removed=r.tsv", "a.cif"},
                              {{"a.cif", input}, {"2.cif", "mine\n"}},
                              {{"1.cif", kept}, {"r.tsv", removed_head + "1.cif\ta.cif\t4003\tremoved item\t_shelx_x 1\n"}},
                              1, "cifsplit: cannot create '2.cif': File exists\n");
            return c;
        }()),
    case_name);

}  // namespace
}  // namespace cifsplit::testing

// --keep-going: an input that fails is reported and leaves nothing behind,
// and the run goes on with the next, numbering on without a gap.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace cifsplit::testing {
namespace {

const std::string formula = "_chemical_formula_sum C\n";
const std::string audit = "_audit_creation_date x\n";

std::string good_input(const std::string& name) { return "data_" + name + "\n" + formula + audit; }
std::string file(int number) { return "data_" + std::to_string(number) + "\n" + formula; }
std::string name_of(int number) { return std::to_string(number) + ".cif"; }

std::string header_lines(int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "_journal_line_" + std::to_string(i) + "\n";
    return lines;
}

// One way an input fails, in bad.cif; `files` is how many files it makes
// (all removed), and `report` the report before "; removed ...".
struct Failure {
    const char* name;
    std::string input;  // "" for no file at all; "/" for a folder
    std::string report;
    int files = 0;
    std::string out{};
};

const std::vector<Failure>& failures()
{
    static const std::vector<Failure> all{
        {"missing", "", "cannot open 'bad.cif': No such file or directory"},
        {"folder", "/", "cannot read 'bad.cif': Is a directory"},
        {"no_block", "plain text\n", "no data block to split in 'bad.cif'"},
        {"ends_after_loop", good_input("p") + "data_q\n" + formula + "loop_\n", "unexpected end of file in 'bad.cif'",
         2},
        {"ends_in_a_field", good_input("p") + "_publ_section_comment\n;\nno end\n",
         "unexpected end of file in 'bad.cif'", 1},
        {"header_overflow", good_input("p") + "data_h\n" + header_lines(501) + formula,
         "a publication header of more than 500 lines in 'bad.cif'", 2, " ntm > 500...\n"},
    };
    return all;
}

// A line past the reader's limit: made here, as a test runs, for gtest copies
// the parameters of a table many times over while it registers them.
const Failure& long_line()
{
    static const Failure failure{"line_past_64_mib",
                                 good_input("p") + "_cell_length_a " + std::string((64 << 20) + 1, '5') + "\n",
                                 "line 4 of 'bad.cif' is longer than 64 MiB", 1};
    return failure;
}

// bad.cif at `position` among g1.cif and g2.cif, with -v and both tables:
// the good inputs' files are 1.cif and 2.cif, and the tables name them alone.
RunCase failing_at(const Failure& failure, int position, const char* where)
{
    RunCase c{.name = std::string(failure.name) + "_" + where, .answers = "", .out = failure.out};
    std::vector<std::string> inputs{"g1.cif", "g2.cif"};
    inputs.insert(inputs.begin() + position, "bad.cif");
    c.options.arguments = {"-k", "-v", "--manifest=m.tsv", "--removed=r.tsv"};
    c.options.arguments.insert(c.options.arguments.end(), inputs.begin(), inputs.end());
    c.before = {{"g1.cif", good_input("g1")}, {"g2.cif", good_input("g2")}};
    if (failure.input == "/")
        c.before["bad.cif/"] = "";
    else if (!failure.input.empty())
        c.before["bad.cif"] = failure.input;
    std::string manifest = "file\tinput\tline\tblock\n";
    std::string removed = "file\tinput\tline\treason\ttext\n";
    int number = 1;
    for (const std::string& input : inputs) {
        if (input == "bad.cif") {
            std::string line = "cifsplit: " + failure.report;
            if (failure.files == 1)
                line += "; removed its file " + name_of(number);
            else if (failure.files > 1)
                line += "; removed its files " + name_of(number) + " to " + name_of(number + failure.files - 1);
            c.err += line + "\n";
            continue;
        }
        const std::string block = input.substr(0, 2);
        c.created[name_of(number)] = file(number);
        manifest += name_of(number) + "\t" + input + "\t1\t" + block + "\n";
        removed += name_of(number) + "\t" + input + "\t3\tremoved item\t_audit_creation_date x\n";
        c.err += name_of(number) + ": " + input + " line 1 data_" + block + "\n";
        ++number;
    }
    c.created["m.tsv"] = manifest;
    c.created["r.tsv"] = removed;
    c.err += "cifsplit: 3 inputs, 2 files written, 0 blocks joined, 2 lines in --removed, 1 input failed\n"
             "cifsplit: 1 of 3 inputs failed\n";
    c.status = 1;
    return c;
}

std::vector<RunCase> failure_table()
{
    std::vector<RunCase> cases;
    for (const Failure& failure : failures()) {
        cases.push_back(failing_at(failure, 0, "first"));
        cases.push_back(failing_at(failure, 1, "middle"));
        cases.push_back(failing_at(failure, 2, "last"));
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(KeepGoingFailures, Runs, ::testing::ValuesIn(failure_table()), case_name);

TEST(KeepGoingFailures, ALinePast64MiB)
{
    for (const auto& [position, where] : {std::pair{0, "first"}, {1, "middle"}, {2, "last"}}) {
        SCOPED_TRACE(where);
        expect_run(failing_at(long_line(), position, where));
    }
}

RunCase kept_going(const char* name, std::vector<std::string> arguments, Folder before, Folder created, int status,
                   std::string err)
{
    RunCase c{.name = name, .before = std::move(before), .answers = "", .created = std::move(created),
              .status = status, .err = std::move(err), .out = ""};
    c.options.arguments = std::move(arguments);
    return c;
}

const std::string cut = good_input("p") + "_publ_section_comment\n;\nno end\n";
const std::string duplicate_tag = "data_d\n" + formula + "_cell_length_a 5\n_cell_length_a 6\n";
const std::string refused_report = "cifsplit: 1.cif is not valid CIF: 1.cif:4 in data_1: duplicate tag _cell_length_a\n";

INSTANTIATE_TEST_SUITE_P(
    KeepGoing, Runs,
    ::testing::Values(
        kept_going("nothing_fails", {"-k", "a.cif", "b.cif"}, {{"a.cif", good_input("a")}, {"b.cif", good_input("b")}},
                   {{"1.cif", file(1)}, {"2.cif", file(2)}}, 0, ""),
        // Every input fails: no table is left either.
        kept_going("every_input_fails", {"-k", "--manifest=m.tsv", "--removed=r.tsv", "a.cif", "b.cif"},
                   {{"a.cif", cut}, {"b.cif", "text\n"}}, {}, 1,
                   "cifsplit: unexpected end of file in 'a.cif'; removed its file 1.cif\n"
                   "cifsplit: no data block to split in 'b.cif'\n"
                   "cifsplit: 2 of 2 inputs failed\n"),
        // -n gives the failed input's numbers to the next, whatever they are.
        kept_going("numbers_from_n_reused", {"-k", "-n", "7", "a.cif", "b.cif"}, {{"a.cif", cut}, {"b.cif", good_input("b")}},
                   {{"7.cif", file(7)}}, 1,
                   "cifsplit: unexpected end of file in 'a.cif'; removed its file 7.cif\n"
                   "cifsplit: 1 of 2 inputs failed\n"),
        // A refused file alone gives 3; a failed input gives 1 whatever --check found.
        kept_going("a_refused_file_alone", {"-k", "--check", "a.cif"}, {{"a.cif", duplicate_tag}},
                   {{"1.cif", file(1) + "_cell_length_a 5\n_cell_length_a 6\n"}}, 3, refused_report),
        kept_going("a_refused_file_and_a_failed_input", {"-k", "--check", "a.cif", "b.cif"},
                   {{"a.cif", duplicate_tag}, {"b.cif", "text\n"}},
                   {{"1.cif", file(1) + "_cell_length_a 5\n_cell_length_a 6\n"}}, 1,
                   refused_report + "cifsplit: no data block to split in 'b.cif'\ncifsplit: 1 of 2 inputs failed\n"),
        // The failed input's refused file goes with it, and so does its report.
        kept_going("a_failed_input_s_refused_file", {"-k", "--check", "a.cif", "b.cif"},
                   {{"a.cif", duplicate_tag + "_publ_section_comment\n;\nno end\n"}, {"b.cif", good_input("b")}},
                   {{"1.cif", file(1)}}, 1,
                   "cifsplit: unexpected end of file in 'a.cif'; removed its file 1.cif\n"
                   "cifsplit: 1 of 2 inputs failed\n"),
        // The names a failed input gave are free again.
        kept_going("names_from_blocks_reused", {"-k", "--name={block}.cif", "a.cif", "b.cif"},
                   {{"a.cif", good_input("p") + "data_q\n" + formula + "loop_\n"}, {"b.cif", good_input("p")}},
                   {{"p.cif", file(1)}}, 1,
                   "cifsplit: unexpected end of file in 'a.cif'; removed its files p.cif to q.cif\n"
                   "cifsplit: 1 of 2 inputs failed\n"),
        // A file of the folder in a failed input's way is not its file: it stays.
        kept_going("a_taken_name_still_ends_the_run", {"-k", "a.cif", "b.cif", "c.cif"},
                   {{"a.cif", "text\n"}, {"b.cif", good_input("b")}, {"c.cif", good_input("c")}, {"2.cif", "mine\n"}},
                   {{"1.cif", file(1)}}, 1,
                   "cifsplit: no data block to split in 'a.cif'\n"
                   "cifsplit: 1 of 3 inputs failed\n"
                   "cifsplit: cannot create '2.cif': File exists\n"),
        // An input missing when the run begins fails at its turn, though the
        // run has made a file of that name by then: never its own output.
        kept_going("an_input_named_as_an_output", {"-k", "a.cif", "1.cif", "b.cif"},
                   {{"a.cif", good_input("a")}, {"b.cif", good_input("b")}}, {{"1.cif", file(1)}, {"2.cif", file(2)}}, 1,
                   "cifsplit: cannot open '1.cif': No such file or directory\n"
                   "cifsplit: 1 of 3 inputs failed\n"),
        // Without -k the first failure ends the run, as ever.
        kept_going("without_k_the_run_ends", {"a.cif", "b.cif"}, {{"a.cif", cut}, {"b.cif", good_input("b")}},
                   {{"1.cif", file(1)}}, 1, "cifsplit: unexpected end of file in 'a.cif'; 1.cif is incomplete\n")),
    case_name);

}  // namespace
}  // namespace cifsplit::testing

namespace cifsplit::testing {
namespace {

// Past the journal's memory: what an input made known comes back from its
// temporary file as it went in, and a failed input's is dropped all the same.
TEST(KeepGoingJournal, AnInputPastItsMemoryIsToldAsWithoutKeepGoing)
{
    std::string input;
    for (int i = 0; i < 200; ++i) {
        input += "data_b" + std::to_string(i) + "\n" + formula;
        // Past a buffer of output in all: the files are written by a thread of their own.
        for (int j = 0; j < 20; ++j)
            input += "_cell_length_a " + std::string(50, '5') + "\n";
        for (int j = 0; j < 100; ++j)
            input += "_audit_creation_date " + std::string(100, 'x') + "\n";
    }
    const Folder before{{"big.cif", input}, {"g.cif", good_input("g")}, {"text.cif", "text\n"}};
    const auto run = [&](std::vector<std::string> arguments) {
        RunOptions options;
        options.arguments = {"-v", "--manifest=m.tsv", "--removed=r.tsv"};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        return run_cifsplit(before, "", options);
    };
    const RunResult plain = run({"big.cif", "g.cif"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_GT(plain.files.at("r.tsv").size(), 2u << 20);
    // An input that fails after it drops nothing of the input before.
    const RunResult kept = run({"-k", "big.cif", "text.cif", "g.cif"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_TRUE(kept.files == plain.files);
    const std::size_t g_line = plain.err.find("201.cif: g.cif");
    ASSERT_NE(g_line, std::string::npos);
    const std::size_t summary = plain.err.rfind("cifsplit: ");
    EXPECT_EQ(kept.err, plain.err.substr(0, g_line) + "cifsplit: no data block to split in 'text.cif'\n" +
                            plain.err.substr(g_line, summary - g_line) +
                            "cifsplit: 3 inputs, 201 files written, 0 blocks joined, 20001 lines in --removed, "
                            "1 input failed\ncifsplit: 1 of 3 inputs failed\n");

    Folder failing = before;
    failing.erase("text.cif");
    failing["big.cif"] += "data_q\n" + formula + "loop_\n";
    RunOptions options;
    options.arguments = {"-k", "-v", "--manifest=m.tsv", "--removed=r.tsv", "big.cif", "g.cif"};
    const RunResult failed = run_cifsplit(failing, "", options);
    EXPECT_EQ(failed.status, 1);
    Folder left = failing;
    left["1.cif"] = file(1);
    left["m.tsv"] = "file\tinput\tline\tblock\n1.cif\tg.cif\t1\tg\n";
    left["r.tsv"] = "file\tinput\tline\treason\ttext\n1.cif\tg.cif\t3\tremoved item\t_audit_creation_date x\n";
    EXPECT_EQ(failed.files, left);
    EXPECT_EQ(failed.err, "cifsplit: unexpected end of file in 'big.cif'; removed its files 1.cif to 201.cif\n"
                          "1.cif: g.cif line 1 data_g\n"
                          "cifsplit: 2 inputs, 1 file written, 0 blocks joined, 1 line in --removed, 1 input failed\n"
                          "cifsplit: 1 of 2 inputs failed\n");
}

}  // namespace
}  // namespace cifsplit::testing

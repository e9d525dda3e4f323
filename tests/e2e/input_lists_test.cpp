// --files-from and --files0-from: inputs named in a list, from a file or from
// standard input, after those on the command line.

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace cifsplit::testing {
namespace {

std::string block(const std::string& name) { return "data_" + name + "\n_chemical_formula_sum C\n"; }
// The expected output for an input made by block(): the header carries the output number in place
// of the name, without the padding that one_block expects, and the second line is unchanged.
std::string file(int number)
{
    return "data_" + std::to_string(number) + "\n_chemical_formula_sum C\n";
}

// The inputs "a b.cif" (a blank), "c\nd.cif" (a line feed) and "-" (a file of that name).
const Folder inputs{{"a b.cif", block("a")}, {"c\nd.cif", block("c")}, {"-", block("dash")}, {"e.cif", block("e")}};

// Builds a run driven by arguments alone: no answers are piped in and no questions are expected on
// standard output.
RunCase listed(const char* name, std::vector<std::string> arguments, const std::string& list, Folder created)
{
    RunCase c{.name = name, .before = inputs, .answers = "", .created = std::move(created), .out = ""};
    c.options.arguments = std::move(arguments);
    // An empty `list` means no list file at all. When there is one, it joins the starting files,
    // so the run must also leave it unchanged.
    if (!list.empty())
        c.before["list"] = list;
    return c;
}

// A refused run must create nothing, even when an earlier entry such as "e.cif" was good. Status 2
// expects the hint about --help after the message; status 1 expects the message alone.
RunCase refused(const char* name, std::vector<std::string> arguments, const std::string& list, int status,
                const std::string& err)
{
    RunCase c = listed(name, std::move(arguments), list, {});
    c.status = status;
    c.err = "cifsplit: " + err + (status == 2 ? "\nTry 'cifsplit --help'.\n" : "\n");
    return c;
}

// Lists holding NUL bytes are built with an explicit length, because a string made from a plain
// literal would stop at the first NUL: "a b.cif\0e.cif" is 7 + 1 + 5 = 13 bytes. In the first
// case, the carriage return is dropped and the blank line skipped, so two listed names follow
// "e.cif" and three outputs result.
INSTANTIATE_TEST_SUITE_P(
    InputLists, Runs,
    ::testing::Values(
        listed("lines_after_the_inputs_named", {"e.cif", "--files-from=list"}, "a b.cif\r\n\n-\n",
               {{"1.cif", file(1)}, {"2.cif", file(2)}, {"3.cif", file(3)}}),
        listed("a_nul_list_takes_any_name", {"--files0-from=list"}, std::string("c\nd.cif\0a b.cif\0", 16),
               {{"1.cif", file(1)}, {"2.cif", file(2)}}),
        // The last entry may end the list without its separator.
        listed("a_nul_list_without_its_last_nul", {"--files0-from=list"}, std::string("a b.cif\0e.cif", 13),
               {{"1.cif", file(1)}, {"2.cif", file(2)}}),
        listed("a_list_of_lines_without_its_last_line_end", {"--files-from=list"}, "-\ne.cif\r\n\na b.cif",
               {{"1.cif", file(1)}, {"2.cif", file(2)}, {"3.cif", file(3)}}),
        [] {
            // listed() writes only the file "list", so the second list is added by hand before the
            // case is returned.
            RunCase c = listed("both_lists_in_the_order_given", {"--files0-from=list", "--files-from=list2"},
                               std::string("e.cif\0", 6), {{"1.cif", file(1)}, {"2.cif", file(2)}});
            c.before["list2"] = "a b.cif\n";
            return c;
        }(),
        refused("an_empty_nul_entry_is_named", {"--files0-from=list"}, std::string("e.cif\0\0a b.cif\0", 15), 1,
                "--files0-from: entry 2 of 'list' is an empty name"),
        refused("a_nul_in_a_list_of_lines_is_named", {"--files-from=list"}, std::string("e.cif\nbad\0name\n", 15), 1,
                "--files-from: entry 2 of 'list' holds a NUL byte"),
        refused("an_empty_list_alone_is_a_usage_error", {"--files-from=list"}, "\n\n", 2,
                "no input file named: the lists of inputs are empty"),
        refused("a_list_named_twice", {"--files-from=list", "--files-from=list"}, "e.cif\n", 2,
                "option '--files-from' may be given once only"),
        refused("standard_input_once", {"--files-from=-", "-"}, "", 2, "standard input ('-') may be named once only"),
        refused("a_missing_list", {"--files-from=none"}, "", 1, "cannot open 'none': No such file or directory"),
        refused("a_missing_input_in_the_list", {"--files-from=list"}, "e.cif\nnone.cif\n", 1,
                "cannot open 'none.cif': No such file or directory")),
    case_name);

// The list travels through the `answers` parameter, which run_cifsplit feeds to standard input.
// Here "-" as the option's value means that stream, whereas "-" inside a list names a file.
TEST(InputLists, ReadFromStandardInput)
{
    RunOptions options;
    options.arguments = {"--files0-from=-"};
    const RunResult run = run_cifsplit(inputs, std::string("e.cif\0c\nd.cif\0", 13), options);
    // The program's own error text is printed if the status is wrong.
    EXPECT_EQ(run.status, 0) << run.err;
    // at() throws when the output is absent, which fails the test instead of comparing with an
    // empty string.
    EXPECT_EQ(run.files.at("1.cif"), file(1));
    EXPECT_EQ(run.files.at("2.cif"), file(2));
}

}  // namespace
}  // namespace cifsplit::testing

// Output names from a template (--name): the fields, the padding, names made
// safe from hostile block names, and two files of one run that get one name.

#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"

namespace cifsplit::testing {
namespace {

const std::string body = "_chemical_formula_sum C\n";
// A publication header, which joins the next block's file, then two structures.
const std::string paper = "data_global\n_publ_section_title\n;\nA title\n;\ndata_I\n" + body +
                          "data_4101385\n_chemical_formula_sum D\n";
const std::string header_lines = "_publ_section_title\n;\nA title\n;\n";

RunCase named(const char* name, std::vector<std::string> arguments, Folder before, Folder created,
              std::string err = "", int status = 0)
{
    RunCase c{.name = name, .before = std::move(before), .answers = "", .created = std::move(created),
              .status = status, .err = std::move(err), .out = ""};
    c.options.arguments = std::move(arguments);
    return c;
}

RunCase usage_error(const char* name, const std::string& name_template, const std::string& report)
{
    return named(name, {"--name=" + name_template, "b.cif"}, {{"b.cif", "data_x\n" + body}}, {},
                 "cifsplit: " + report + "\nTry 'cifsplit --help'.\n", 2);
}

const std::string long_name(300, 'y');

RunCase from_standard_input()
{
    RunCase c = named("standard_input_is_stdin", {"--name={input}_{n}.cif", "-"}, {}, {{"stdin_1.cif", "data_1\n" + body}});
    c.answers = "data_a\n" + body;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Names, Runs,
    ::testing::Values(
        // -v and the manifest name the files as they are named, the joined
        // header's file by its structure, the last block that went into it.
        named("every_field", {"-n", "7", "-v", "--manifest=m.tsv", "--name={input}-{n:4}-{block}.cif", "papers/b.cif.gz"},
              {{"papers/b.cif.gz", paper}},
              {{"b-0007-I.cif", "data_7\n" + header_lines + body},
               {"b-0008-4101385.cif", "data_8\n" + header_lines + "_chemical_formula_sum D\n"},
               {"m.tsv", "file\tinput\tline\tblock\n"
                         "b-0007-I.cif\tpapers/b.cif.gz\t1\tglobal\n"
                         "b-0007-I.cif\tpapers/b.cif.gz\t6\tI\n"
                         "b-0008-4101385.cif\tpapers/b.cif.gz\t8\t4101385\n"}},
              "b-0007-I.cif: line 1 data_global, line 6 data_I\nb-0008-4101385.cif: line 8 data_4101385\n"
              "cifsplit: 1 input, 2 files written, 1 block joined\n"),
        // The record of removed lines names them too.
        named("removed_lines_name_the_files", {"--removed=r.tsv", "--name=x{n:3}.cif", "b.cif"}, {{"b.cif", paper}},
              {{"x001.cif", "data_1\n" + header_lines + body},
               {"x002.cif", "data_2\n" + header_lines + "_chemical_formula_sum D\n"},
               {"r.tsv", "file\tinput\tline\treason\ttext\nx001.cif\tb.cif\t6\tjoined block\tdata_I\n"}}),
        // A sign before the zeros; a wider number in full.
        named("a_negative_number_padded", {"-n", "-3", "--name={n:7}.cif", "b.cif"}, {{"b.cif", "data_a\n" + body}},
              {{"-000003.cif", "data_-3\n" + body}}),
        named("a_number_wider_than_its_field", {"-n", "12345", "--name={n:2}", "b.cif"},
              {{"b.cif", "data_a\n" + body}}, {{"12345", "data_12345\n" + body}}),
        from_standard_input(),
        // --classic keeps its header; the template only names the file.
        named("classic_keeps_its_header", {"--classic", "--name={block}.cif", "b.cif"}, {{"b.cif", "data_I\n" + body}},
              {{"I.cif", "data_      1\n" + body}}),
        // No block name puts a file elsewhere or hides it: bytes outside the
        // safe set become _, as does a leading dot; a bare data_ is _.
        named("hostile_block_names", {"--name={block}.cif", "b.cif"},
              {{"b.cif", "data_../x\n" + body + "data_.hidden\n" + body + "data_\n" + body + "data_a\\b;$(c)\n" + body}},
              {{"_._x.cif", "data_1\n" + body}, {"_hidden.cif", "data_2\n" + body}, {"_.cif", "data_3\n" + body},
               {"a_b___c_.cif", "data_4\n" + body}}),
        // 200 bytes at most for a field, 255 for the whole name.
        named("a_long_block_name_is_cut", {"--name={block}.cif", "b.cif"}, {{"b.cif", "data_" + long_name + "\n" + body}},
              {{std::string(200, 'y') + ".cif", "data_1\n" + body}}),
        named("a_name_is_cut_to_255_bytes", {"--name={block}{block}.cif", "b.cif"},
              {{"b.cif", "data_" + long_name + "\n" + body}}, {{std::string(251, 'y') + ".cif", "data_1\n" + body}}),
        // Two files of one run with one name: the second ends the run, and
        // nothing of it is left, under any name.
        named("two_files_of_one_name", {"-v", "--name={block}.cif", "b.cif"},
              {{"b.cif", "data_I\n" + body + "data_II\n" + body + "data_I\n" + body + "data_III\n" + body}},
              {{"I.cif", "data_1\n" + body}, {"II.cif", "data_2\n" + body}},
              "I.cif: line 1 data_I\nII.cif: line 3 data_II\n"
              "cifsplit: cannot create 'I.cif' for block 'I' (line 5 of 'b.cif'): File exists; put {n} in --name\n",
              1),
        named("two_files_of_one_input_name", {"-C", "out", "--name={input}.cif", "papers/b.cif"},
              {{"papers/b.cif", "data_I\n" + body + "data_II\n" + body}, {"out/keep", ""}},
              {{"out/b.cif", "data_1\n" + body}},
              "cifsplit: cannot create 'out/b.cif' for block 'II' (line 3 of 'papers/b.cif'): File exists; put {n} "
              "in --name\n",
              1),
        // A name taken before the run, found once the file is whole.
        named("a_taken_name", {"--name={block}.cif", "b.cif"},
              {{"b.cif", "data_I\n" + body + "data_II\n" + body}, {"II.cif", "taken"}}, {{"I.cif", "data_1\n" + body}},
              "cifsplit: cannot create 'II.cif': File exists\n", 1),
        usage_error("a_folder", "a/{n}.cif", "--name: a name cannot hold '/'"),
        usage_error("an_unknown_field", "{N}.cif", "--name: unknown field '{N}': the fields are {n}, {n:W}, {block} and {input}"),
        usage_error("an_empty_field", "{}.cif", "--name: unknown field '{}': the fields are {n}, {n:W}, {block} and {input}"),
        usage_error("a_width_of_0", "{n:0}", "--name: in {n:W}, W is a width of 1 to 20"),
        usage_error("a_width_of_21", "{n:21}", "--name: in {n:W}, W is a width of 1 to 20"),
        usage_error("an_open_brace", "{n", "--name: a '{' without its '}'"),
        usage_error("a_closing_brace", "n}", "--name: a '}' without its '{'"),
        usage_error("an_empty_template", "", "--name: an empty name"),
        usage_error("too_long", std::string(240, 'z') + "{n}", "--name: the names would pass 255 bytes"),
        named("removed_with_block_names", {"--removed=r.tsv", "--name={block}.cif", "b.cif"},
              {{"b.cif", "data_x\n" + body}}, {},
              "cifsplit: '--removed' cannot go with {block} in '--name'\nTry 'cifsplit --help'.\n", 2)),
    case_name);

}  // namespace
}  // namespace cifsplit::testing

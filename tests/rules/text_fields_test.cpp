// Descriptive items and the semicolon text field after them; comment lines.

#include "rules/text_fields.h"

#include <gtest/gtest.h>
#include <string>

#include "near_miss.h"
#include "io/line_reader.h"
#include "io/errors.h"

namespace cifsplit {
namespace {

using rule_tests::blanks;

// Written out here, so that a wrong or missing entry shows.
const std::string items[] = {
    "_chemical_name_systematic",
    "_publ_section_abstract",
    "_publ_section_comment",
    "_publ_section_acknowledgements",
    "_publ_section_references",
    "_publ_section_figure_captions",
    "_publ_section_exptl_prep",
    "_publ_section_exptl_refinement",
    "_publ_section_title_footnote",
    "_exptl_crystal_preparation",
    "_publ_contact_",
    "_publ_section_experimental",
    "_diffrn_special_details",
    "_geom_special_details",
    "_refine_special_details",
    "_exptl_special_details",
    "_refine_ls_extinction_method",
    "_computing_data_collection",
    "_refine_ls_weighting_scheme",
    "_refine_ls_hydrogen_treatment",
    "_exptl_crystal_" + blanks(14),
    "_computing_structure_refinement",
    "_publ_section_synopsis",
    "_refine_ls_extinction_coef",
};

// A field with one line after it, so that the next line read tells whether the field was taken:
// 'next line' if it was, the opening semicolon if not.
const std::string field_then_next = ";\nsome text\n;\nnext line\n";

// The next record of the reader, or "<end>".
std::string next_text(LineReader& reader)
{
    Line line;
    return reader.read(line) ? std::string(line.text()) : "<end>";
}

TEST(TextFieldRule, EveryItemTakesItsFieldWithIt)
{
    // The three forms are the bare name, a longer name and a name with a value, since an item
    // matches as a prefix. The padded _exptl_crystal_ entry still matches with x added, because
    // its 14 blanks come before the x.
    for (const std::string& item : items)
        for (const std::string& input : {item, item + "x", item + " ?"}) {
            SCOPED_TRACE(input);
            LineReader reader(std::string_view(field_then_next), "test.cif");
            Line line(input);
            EXPECT_EQ(text_field_rule(line, reader), Outcome::read_next_line);
            EXPECT_EQ(next_text(reader), "next line");
        }
}

TEST(TextFieldRule, NearMissesLeaveTheReaderAlone)
{
    // The padded entry asks for blanks after _exptl_crystal_, so _exptl_crystal_colour and a value
    // one blank after the bare prefix both miss it. The lone semicolon shows that a field without
    // its item is not this rule's business.
    std::vector<std::string> inputs{"_exptl_crystal_colour red", "_exptl_crystal_ 'x'",
                                    "_publ_section", "_cell_length_a 5.0", ";"};
    for (const std::string& item : items)
        for (const std::string& miss : rule_tests::near_misses(item))
            if (!rule_tests::begins_with_any(Line(miss), items))
                inputs.push_back(miss);
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        LineReader reader(std::string_view(field_then_next), "test.cif");
        Line line(input);
        EXPECT_EQ(text_field_rule(line, reader), Outcome::passed_on);
        // Compared with a fresh Line and not with the input, because near misses of the padded
        // entry end in blanks that the text leaves out.
        EXPECT_EQ(line.text(), Line(input).text());
        EXPECT_EQ(next_text(reader), ";");
    }
}

struct FieldCase {
    const char* what;
    std::string after_item;
    Outcome outcome;
    std::string line;  // the record the rule leaves in the line, on a rerun
    std::string next;  // what the reader gives next
};

TEST(TextFieldRule, FieldShapes)
{
    // A field opens and closes at a semicolon in column one, whatever text stands beside it, so an
    // indented one is content. Without a field, the first line that is neither blank nor comment
    // decides: a value goes with the name, while a data name or keyword is handed back, freed of
    // its indentation. In the sixth row the second semicolon closes an empty field and the third
    // stays unread.
    const FieldCase cases[] = {
        {"plain field", ";\nA\n;\nnext", Outcome::read_next_line, "", "next"},
        {"blank lines around and inside", "\n\n;\n\nA\n\n;\nnext", Outcome::read_next_line, "", "next"},
        {"text beside the semicolons", ";Dept. A\nB\n;end\nnext", Outcome::read_next_line, "", "next"},
        {"an indented semicolon is text", ";\n ;\nA\n;\nnext", Outcome::read_next_line, "", "next"},
        {"data names inside are text", ";\n_cell_length_a 5\nloop_\ndata_y\n;\nnext",
         Outcome::read_next_line, "", "next"},
        {"the line after the field is not taken", ";\n;\n;\nA\n;\n", Outcome::read_next_line, "", ";"},
        {"no field: the next item is rerun", "_cell_length_a 5\nnext", Outcome::rerun_rules,
         "_cell_length_a 5", "next"},
        {"no field: a value line goes with the name", "'benzene'\n;\nA\n;\n", Outcome::read_next_line, "",
         ";"},
        {"comments before the value are passed over", "# c\n\n'benzene'\nnext", Outcome::read_next_line, "",
         "next"},
        {"comments before the field are passed over", "# c\n;\nA\n;\nnext", Outcome::read_next_line, "",
         "next"},
        {"no field: a keyword is rerun", "loop_\n_x\n", Outcome::rerun_rules, "loop_", "_x"},
        {"no field after blank lines", "\n  \n_x\n", Outcome::rerun_rules, "_x", "<end>"},
        {"no field: an indented data name is rerun", "   _x 1\n", Outcome::rerun_rules, "_x 1", "<end>"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        LineReader reader(std::string_view(c.after_item), "test.cif");
        Line line("_publ_section_comment");
        EXPECT_EQ(text_field_rule(line, reader), c.outcome);
        if (c.outcome == Outcome::rerun_rules) {
            EXPECT_EQ(line.text(), c.line);
        }
        EXPECT_EQ(next_text(reader), c.next);
    }
}

// An item with its value on its own line, or one of a loop's header names,
// takes nothing but a text field along: the next line is handed back.
TEST(TextFieldRule, ANameWithItsValueHandsTheNextLineBack)
{
    // Each row hands 'orphan' back for its own reason: in the first the item has its value beside
    // it, in the second it is a header name, and the loop's rows are not its value.
    const struct {
        std::string before;
        std::string item;
    } cases[] = {
        {"", "_publ_section_comment 'remark'"},
        {"loop_\n_a\n", "_publ_section_comment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + c.item);
        const std::string input = c.before + c.item + "\n'orphan'\nnext\n";
        LineReader reader(std::string_view(input), "test.cif");
        Line line;
        // The lines before the item must pass through the reader, which is how the rule can know
        // that the name stands in a loop header.
        do
            reader.read(line);
        while (line.text() != c.item);
        EXPECT_EQ(text_field_rule(line, reader), Outcome::rerun_rules);
        EXPECT_EQ(line.text(), "'orphan'");
    }
}

TEST(TextFieldRule, TheInputMayEndBeforeTheFieldOpensButNotInsideIt)
{
    // Before the field, the end of the input is where a CIF may end.
    for (const std::string after_item : {"", "\n\n"}) {
        for (const char* item : {"_refine_special_details", "_refine_special_details 'none'"}) {
            SCOPED_TRACE("'" + std::string(item) + "' then '" + after_item + "'");
            LineReader reader(std::string_view(after_item), "multi.cif");
            Line line(item);
            EXPECT_EQ(text_field_rule(line, reader), Outcome::read_next_line);
        }
    }
    // Inside the rule's field, or inside a field the item line lies in.
    for (const std::string input : {"_x\n;\n", "_x\n;\ntext\n", "_x\n;\n\n", ";\n_refine_special_details 'x'\n\n",
                                    ";\n_refine_special_details\n"}) {
        SCOPED_TRACE("'" + input + "'");
        LineReader reader(std::string_view(input), "multi.cif");
        Line line;
        // Stops at whichever marker comes first. In the _x inputs the reader then stands just
        // before the field; in the others the item's own line has been read from inside an open
        // field.
        do
            reader.read(line);
        while (!line.begins_with("_refine") && !line.begins_with("_x"));
        // Here _x only holds the place of the name: swapped for the item, it lets the rule meet
        // the field with the reader in position. An item line read inside a field is kept as it
        // is, since one built by hand would not carry its place there.
        if (line.begins_with("_x"))
            line = Line("_refine_special_details");
        try {
            text_field_rule(line, reader);
            ADD_FAILURE() << "no error";
        } catch (const RunError& error) {
            EXPECT_STREQ(error.what(), "unexpected end of file in 'multi.cif'");
        }
    }
}

TEST(CommentRule, OnlyAHashInColumnOneMakesAComment)
{
    // The hash alone decides, whatever follows it, so a data name behind it is a comment too. A
    // hash after a blank, a value or a quote belongs to its line, and an empty line is passed on.
    for (const char* input : {"#", "# note", "#=== CIF", "#_cell_length_a 5"})
        EXPECT_EQ(comment_rule(Line(input)), Outcome::read_next_line) << input;
    for (const char* input : {"  # indented", "_cell_length_a 5.0 # note", "'#1'", ""})
        EXPECT_EQ(comment_rule(Line(input)), Outcome::passed_on) << input;
}

}  // namespace
}  // namespace cifsplit

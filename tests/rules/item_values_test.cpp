// A removed data name and the value on the lines after it.

#include "rules/item_values.h"

#include <gtest/gtest.h>
#include <string>

#include "rules/item_suppression.h"
#include "io/errors.h"
#include "io/line_reader.h"

namespace cifsplit {
namespace {

// The name must start in column one and be the whole text of the line. A value after a blank or a
// tab, a quote around the name or a blank before it makes the answer false, and so does a keyword
// such as loop_.
TEST(IsLoneDataName, ANameWithNothingBesideIt)
{
    for (const char* input : {"_audit_creation_method", "_x", "_diffrn_source"})
        EXPECT_TRUE(is_lone_data_name(Line(input))) << input;
    for (const char* input : {"_audit_creation_method 'by hand'", "_x\t1", "data_x", "loop_", "'_x'", " _x"})
        EXPECT_FALSE(is_lone_data_name(Line(input))) << input;
}

// One call of drop_item_value and what it leaves behind. The line field is compared only when end
// is handed_back, so the other rows leave it empty, and a next of <end> means that the reader has
// run out.
struct ValueCase {
    const char* what;
    std::string after_name;
    Comments comments;
    ValueEnd end;
    std::string line;  // the line handed back
    std::string next;  // what the reader gives next
};

TEST(DropItemValue, TakesTheValueAndHandsBackWhatIsNone)
{
    // The text field row shows that data names, keywords and blank lines inside a field are text:
    // the field closes at ';end', that line goes whole, and 'next' is what remains. In the
    // end_search row the comment '# a' itself is handed back, so the quoted value behind it is
    // still unread.
    const ValueCase cases[] = {
        {"a quoted value", "'by hand'\nnext", Comments::passed_over, ValueEnd::dropped, "", "next"},
        {"a bare value after blank lines", "\n  \nvalue\nnext", Comments::passed_over, ValueEnd::dropped, "", "next"},
        {"an indented value", "  2001-01-01\nnext", Comments::passed_over, ValueEnd::dropped, "", "next"},
        {"a text field, whatever it holds", ";\n_x 1\nloop_\n\n;end\nnext", Comments::passed_over,
         ValueEnd::dropped, "", "next"},
        {"comments are passed over", "# a\n#b\n'v'\nnext", Comments::passed_over, ValueEnd::dropped, "", "next"},
        {"or end the search", "# a\n'v'\n", Comments::end_search, ValueEnd::handed_back, "# a", "'v'"},
        {"a data name", "_cell_length_a 5\nnext", Comments::passed_over, ValueEnd::handed_back, "_cell_length_a 5",
         "next"},
        {"loop_", "loop_\nnext", Comments::passed_over, ValueEnd::handed_back, "loop_", "next"},
        {"data_", "data_b\nnext", Comments::passed_over, ValueEnd::handed_back, "data_b", "next"},
        {"save_", "save_frame\nnext", Comments::passed_over, ValueEnd::handed_back, "save_frame", "next"},
        {"global_", "global_\nnext", Comments::passed_over, ValueEnd::handed_back, "global_", "next"},
        {"stop_", "stop_\nnext", Comments::passed_over, ValueEnd::handed_back, "stop_", "next"},
        {"nothing after the name", "\n\n", Comments::passed_over, ValueEnd::end_of_input, "", "<end>"},
        {"only comments after it", "# a\n", Comments::passed_over, ValueEnd::end_of_input, "", "<end>"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        LineReader reader(std::string_view(c.after_name), "test.cif");
        Line line("_audit_creation_method");
        EXPECT_EQ(drop_item_value(line, reader, c.comments), c.end);
        if (c.end == ValueEnd::handed_back) {
            EXPECT_EQ(line.text(), c.line);
        }
        Line next;
        // Reading one line more shows how far the call went, which catches a value left behind as
        // well as a line too many taken.
        EXPECT_EQ(reader.read(next) ? std::string(next.text()) : "<end>", c.next);
    }
}

// A value may begin as a keyword does, up to the keyword's underscore.
TEST(DropItemValue, AValueBeginningLikeAKeywordIsAValue)
{
    // Each word shares the keyword's letters and then differs where the underscore would stand, as
    // the last letter of loops does against loop_.
    for (const char* value : {"saved at 100 K", "loops", "database", "globally", "stopped"}) {
        SCOPED_TRACE(value);
        const std::string input = std::string(value) + "\nnext";
        LineReader reader(std::string_view(input), "test.cif");
        Line line("_audit_creation_method");
        EXPECT_EQ(drop_item_value(line, reader, Comments::passed_over), ValueEnd::dropped);
        Line next;
        ASSERT_TRUE(reader.read(next));
        EXPECT_EQ(next.text(), "next");
    }
}

TEST(DropItemValue, EndOfInputInsideTheFieldIsAnError)
{
    // Each field opens and is not closed. The third has a blank line on either side of its
    // semicolon, and the one inside must not be taken for the field's end.
    for (const std::string after_name : {";\n", ";\ntext\n", "\n;\n\n"}) {
        LineReader reader(std::string_view(after_name), "multi.cif");
        Line line("_computing_data_reduction");
        try {
            drop_item_value(line, reader, Comments::passed_over);
            ADD_FAILURE() << "no error";
        } catch (const RunError& error) {
            EXPECT_STREQ(error.what(), "unexpected end of file in 'multi.cif'");
        }
    }
}

// The suppression list's lone names take their values; others, and the value
// searches, read nothing.
TEST(SuppressedNameRule, ALoneNameTakesItsValue)
{
    // The same name gives different results by its place. Straight after the header name _a it is
    // a header name too, so 'row' stays in the reader; once the value 1 has come between, the
    // header is over and the name takes 'X' with it.
    const struct {
        std::string input;  // the line that reaches the rule is the last name here
        Outcome outcome;
        std::string next;
    } cases[] = {
        {"_computing_x\n'X'\nnext", Outcome::read_next_line, "next"},
        {"_computing_x\n_cell_length_a 5\nnext", Outcome::rerun_rules, "next"},
        {"_computing_x 'X'\n'orphan'", Outcome::read_next_line, "'orphan'"},
        {"loop_\n_a\n_computing_x\n'row'", Outcome::read_next_line, "'row'"},
        {"loop_\n_a\n1\n_computing_x\n'X'\nnext", Outcome::read_next_line, "next"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        LineReader reader(std::string_view(c.input), "test.cif");
        Line line;
        // The lines before the name go through the reader as well, because the rule's answer
        // depends on the loop they open. The result of read is ignored, so each input must hold
        // such a line for this loop to end.
        do
            reader.read(line);
        while (!line.begins_with("_computing_x"));
        EXPECT_EQ(suppressed_name_rule(line, reader), c.outcome);
        Line next;
        reader.read(next);
        EXPECT_EQ(next.text(), c.next);
    }
}

}  // namespace
}  // namespace cifsplit

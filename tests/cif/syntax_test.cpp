// What the syntax makes of each record: text fields, a loop's header names and
// extent, and "loop_" with a name on its line read as two records.

#include "cif/syntax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace cifsplit {
namespace {

// Whole lines, one a record, as the byte reader would give them.
class Records {
public:
    explicit Records(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    // Never hands over a record, so what CifLines gets comes through read() alone.
    bool read_in_chunk(Line&) { return false; }
    // Moves next_ past the line it hands out, so line_number() counts from 1 and is 0 before the
    // first read.
    bool read(Line& line)
    {
        if (next_ == lines_.size())
            return false;
        // As the byte reader does, an indented keyword or name moves to column 1.
        std::string_view text = lines_[next_++];
        // A line that is empty or all blanks has no such position; the min turns npos into the
        // size, so substr gives an empty rest instead of throwing, and the line keeps its blanks.
        const std::string_view rest = text.substr(std::min(text.find_first_not_of(' '), text.size()));
        if (rest.starts_with('_') || rest.starts_with("loop_") || rest.starts_with("data_"))
            text = rest;
        line.assign(text);
        // The text past column 80 goes to the tail: "loop_ " with a 101-byte name is 107 bytes, so
        // 27 of them land there.
        if (text.size() > line_width)
            line.set_tail(text.substr(line_width));
        return true;
    }
    // No test here catches this, so one that ran into it would fail.
    [[noreturn]] void fail_at_end() const { throw std::runtime_error("end"); }
    std::uint64_t line_number() const { return next_; }
    // Needs a read() before it, since next_ - 1 would wrap at 0. Gives the line with its indent;
    // the view stays valid because lines_ never changes after construction.
    std::string_view line_as_read() const { return lines_[next_ - 1]; }
    void keep_lines_as_read() {}

private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

// What the input reports right after one read. The strings are copies, so later reads cannot alter
// them.
struct Seen {
    std::string text;  // with the tail after a '|'
    std::uint64_t line;
    std::string as_read;
    bool header_name;
    bool in_field;
    std::string loop_names;
    bool field_open;

    bool operator==(const Seen&) const = default;
};

// GoogleTest prints a Seen through this when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << "{'" << s.text << "', " << s.line << ", '" << s.as_read << "', " << s.header_name << ", "
               << s.in_field << ", '" << s.loop_names << "', " << s.field_open << "}";
}

std::vector<Seen> seen(std::vector<std::string> lines)
{
    CifLines<Records> input(std::move(lines));
    std::vector<Seen> all;
    // The state is asked for between two reads, so each entry holds it as that record left it.
    for (Line line; input.read(line);) {
        std::string text(line.text());
        if (!line.tail().empty())
            text = std::string(line.all_columns()) + "|" + std::string(line.tail());
        // The values follow the order of Seen's fields.
        all.push_back({text, input.line_number(), std::string(input.line_as_read()), line.is_loop_header_name(),
                       line.in_text_field(), std::string(input.loop_names()), input.text_field_open()});
    }
    return all;
}

TEST(CifSyntax, TellsTextFieldsAndALoopsExtent)
{
    const std::vector<Seen> expected{
        {"loop_", 1, "loop_", false, false, "", false},
        {"_a", 2, "_a", true, false, "_a\n", false},
        {"# note", 3, "# note", false, false, "_a\n", false},
        {"_b", 4, "_b", true, false, "_a\n_b\n", false},
        {"1", 5, "1", false, false, "_a\n_b\n", false},
        {";", 6, ";", false, false, "_a\n_b\n", true},
        {"_c text", 7, "_c text", false, true, "_a\n_b\n", true},
        {"loop_", 8, "loop_", false, true, "", true},
        {"data_x", 9, "data_x", false, true, "", true},
        {";", 10, ";", false, false, "", false},
        // A data name after the values ends the loop.
        {"_cell_length_a 5", 11, "_cell_length_a 5", false, false, "", false},
    };
    EXPECT_EQ(seen({"loop_", "_a", "# note", "_b", "1", ";", "_c text", "loop_", "data_x", ";", "_cell_length_a 5"}),
              expected);
}

TEST(CifSyntax, ALoopEndsAtTheNextLoopOrBlock)
{
    const auto names_at = [](std::vector<std::string> lines) {
        std::vector<std::string> names;
        for (const Seen& s : seen(std::move(lines)))
            names.push_back(s.loop_names);
        return names;
    };
    // "loop_" gives an empty entry because its names are still to come; "data_y" empties them
    // again, and "3" finds no loop.
    EXPECT_EQ(names_at({"loop_", "_a", "1", "loop_", "_b", "2", "data_y", "3"}),
              (std::vector<std::string>{"", "_a\n", "_a\n", "", "_b\n", "_b\n", "", ""}));
}

TEST(CifSyntax, ReadsLoopWithANameOnItsLineAsTwoRecords)
{
    struct Case {
        std::string line;
        std::vector<std::string> records;
    };
    const std::string long_name = "_" + std::string(100, 'n');
    // The split needs a blank or tab after "loop_" and then an underscore. The long name is cut
    // afresh at 80 columns, leaving 21 bytes of tail, and "_far" starts at column 87, so it is
    // found in the tail.
    const Case cases[] = {
        {"loop_ _a", {"loop_", "_a"}},
        {"loop_\t_a 1 2", {"loop_", "_a 1 2"}},
        {"loop_  \t  _a", {"loop_", "_a"}},
        {"loop_ " + long_name, {"loop_", long_name.substr(0, 80) + "|" + long_name.substr(80)}},
        {"loop_ " + std::string(80, ' ') + "_far", {"loop_", "_far"}},
        {"loop_ # comment", {"loop_ # comment"}},
        {"loop_x _a", {"loop_x _a"}},
        {"loop_ a", {"loop_ a"}},
        {"loop_", {"loop_"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> records;
        for (const Seen& s : seen({c.line}))
            records.push_back(s.text);
        EXPECT_EQ(records, c.records);
    }
    // Each part is listed on its own, with the number of the line it came from.
    const std::vector<Seen> parts = seen({"  loop_ _a", "1"});
    // Stops the test here if a record is missing, as the lines below index all three.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], (Seen{"loop_", 1, "  loop_", false, false, "", false}));
    EXPECT_EQ(parts[1], (Seen{"_a", 1, "_a", true, false, "_a\n", false}));
    EXPECT_EQ(parts[2], (Seen{"1", 2, "1", false, false, "_a\n", false}));
    // Inside a text field it is text.
    EXPECT_EQ(seen({";", "loop_ _a", ";"})[1].text, "loop_ _a");
}

TEST(CifSyntax, ABlockStartClosesAnOpenField)
{
    CifLines<Records> input(std::vector<std::string>{";", "data_b", "_x"});
    Line line;
    input.read(line);
    // Inside the field "data_b" is only text, so reading it leaves the field open; block_started()
    // is what closes it.
    input.read(line);
    EXPECT_TRUE(input.text_field_open());
    input.block_started();
    EXPECT_FALSE(input.text_field_open());
    input.read(line);
    EXPECT_FALSE(line.in_text_field());
}

}  // namespace
}  // namespace cifsplit

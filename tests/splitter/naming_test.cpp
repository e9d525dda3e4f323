/*
 * Checks how an answer becomes an input file name and how a block number becomes a header and a
 * file name. The answer is measured by the column of its last non-blank character, and one that
 * ends past column 36 raises an error instead of being shortened. A block number gets seven
 * columns and turns into stars when it needs more, in the header and the file name alike.
 */
#include "splitter/naming.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

#include "splitter/errors.h"

namespace cifsplit {
namespace {

TEST(Naming, InputFileNameIsTheAnswerWithItsExtension)
{
    const std::string b35(35, 'b');
    const struct {
        std::string answer;
        std::string name;
    } cases[] = {
        {"multi", "multi.cif"},
        {"  multi  ", "multi.cif"},
        {b35 + "c", b35 + "c.cif"},             // ends in column 36: the extension fits
        {b35 + "c" + std::string(20, ' '), b35 + "c.cif"},  // trailing blanks do not count
        {"../in/multi", "../in/multi.cif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(input_file_name(c.answer), c.name) << '"' << c.answer << '"';
}

// A name that does not fit with its extension is refused, not cut to another name.
TEST(Naming, ANameEndingPastColumn36IsRefused)
{
    const std::string b35(35, 'b');
    // The second answer holds a 36-character name, but its leading blank moves the end to column
    // 37.
    for (const std::string& answer : {b35 + "cd", " " + b35 + "c", b35 + "cdefg", b35 + "cdefgh   x"}) {
        SCOPED_TRACE('"' + answer + '"');
        try {
            input_file_name(answer);
            ADD_FAILURE() << "no error";
        } catch (const RunError& error) {
            // Trailing blanks are left out of the message, leading ones are kept.
            const std::string named = answer.substr(0, answer.find_last_not_of(' ') + 1);
            EXPECT_EQ(error.what(), "the name '" + named + "' is too long: names are limited to 36 characters");
        }
    }
}

TEST(Naming, BlockNumberShowsInSevenColumns)
{
    // The minus sign takes a column: -999999 fills all seven, while -1000000 needs eight and turns
    // into stars. The header keeps the padding on the left and the file name drops it.
    const struct {
        std::int64_t number;
        std::string header;
        std::string file;
    } cases[] = {
        {1, "data_      1", "1.cif"},
        {0, "data_      0", "0.cif"},
        {-3, "data_     -3", "-3.cif"},
        {1234567, "data_1234567", "1234567.cif"},
        {9999999, "data_9999999", "9999999.cif"},
        {10000000, "data_*******", "*******.cif"},
        {-999999, "data_-999999", "-999999.cif"},
        {-1000000, "data_*******", "*******.cif"},
        {std::int64_t{INT32_MAX} + 1, "data_*******", "*******.cif"},
        {std::int64_t{INT32_MIN} - 1, "data_*******", "*******.cif"},
    };
    for (const auto& c : cases) {
        const BlockName name(c.number);
        EXPECT_EQ(name.header(), c.header) << c.number;
        EXPECT_EQ(name.file_name(), c.file) << c.number;
    }
}

}  // namespace
}  // namespace cifsplit

#include "splitter/naming.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace cifsplit {
namespace {

TEST(Naming, InputFileNameIsCutAtFortyColumns)
{
    const std::string b35(35, 'b');
    const struct {
        std::string answer;
        std::string name;
    } cases[] = {
        {"multi", "multi.cif"},
        {"  multi  ", "multi.cif"},
        {b35 + "c", b35 + "c.cif"},             // ends in column 36: the whole extension fits
        {b35 + "cd", b35 + "cd.ci"},            // 37
        {" " + b35 + "cd", b35 + "cd.c"},       // leading blanks count towards the cut
        {b35 + "cdef", b35 + "cdef."},          // 39
        {b35 + "cdefg", b35 + "cdefg"},         // 40: no extension at all
        {b35 + "cdefgh", b35 + "cdefg"},        // longer answers are cut first
        {b35 + "cdefg   x", b35 + "cdefg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(input_file_name(c.answer), c.name) << '"' << c.answer << '"';
}

TEST(Naming, BlockNumberShowsInSevenColumns)
{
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

/*
 * Checks the three texts made from one block number: the padded header, the plain header and the
 * file name. One table of numbers drives the single test, which builds a name from each row and
 * compares all three, so a new edge case needs only a new row.
 */
#include "chain/block_name.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>


namespace cifsplit {
namespace {

TEST(Naming, BlockNumberShowsInSevenColumnsOrInFull)
{
    const struct {
        std::int64_t number;
        // Seven columns after "data_", filled from the right. The sign takes a column too: -999999
        // just fits, while -1000000 needs eight and gives seven stars. The other two texts never
        // turn into stars.
        std::string header;
        std::string plain;
        std::string file;
    } cases[] = {
        {1, "data_      1", "data_1", "1.cif"},
        {0, "data_      0", "data_0", "0.cif"},
        {-3, "data_     -3", "data_-3", "-3.cif"},
        {1234567, "data_1234567", "data_1234567", "1234567.cif"},
        {9999999, "data_9999999", "data_9999999", "9999999.cif"},
        {10000000, "data_*******", "data_10000000", "10000000.cif"},
        {-999999, "data_-999999", "data_-999999", "-999999.cif"},
        {-1000000, "data_*******", "data_-1000000", "-1000000.cif"},
        {std::int64_t{INT32_MAX} + 1, "data_*******", "data_2147483648", "2147483648.cif"},
        {INT64_MIN, "data_*******", "data_-9223372036854775808", "-9223372036854775808.cif"},
    };
    for (const auto& c : cases) {
        const BlockName name(c.number);
        EXPECT_EQ(name.header(), c.header) << c.number;
        EXPECT_EQ(name.plain_header(), c.plain) << c.number;
        EXPECT_EQ(name.file_name(), c.file) << c.number;
    }
}

}  // namespace
}  // namespace cifsplit

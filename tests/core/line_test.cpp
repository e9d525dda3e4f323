// The line as the rules see it.

#include "core/line.h"

#include <gtest/gtest.h>
#include <string>

namespace cifsplit {
namespace {

// Prefixes of every length up to past four words of eight, blanks at their end
// included, against a line that holds them, lines that differ from them in one
// character, at every position, and one that ends where the prefix's blanks
// begin.
TEST(Line, BeginsWithComparesExactlyThePrefix)
{
    const std::string text = "_refine_ls_structure_factor_coef Fsqd";
    for (std::size_t n = 1; n <= 33; ++n) {
        const std::string prefix = text.substr(0, n);
        SCOPED_TRACE(prefix);
        EXPECT_TRUE(Line(text).begins_with(prefix));
        for (std::size_t i = 0; i < n; ++i) {
            std::string other = text;
            other[i] = other[i] == 'x' ? 'y' : 'x';
            EXPECT_FALSE(Line(other).begins_with(prefix)) << "changed at " << i;
        }
    }
    EXPECT_TRUE(Line("_diffrn_source").begins_with("_diffrn_source "));
    EXPECT_FALSE(Line("_diffrn_sourceX").begins_with("_diffrn_source "));
    EXPECT_TRUE(Line("_exptl_crystal_").begins_with("_exptl_crystal_" + std::string(14, ' ')));
}

TEST(Line, TextOfItsOwnIsCutAtEightyColumnsWithNoTail)
{
    const Line line(std::string(90, 'x') + "   ");
    EXPECT_EQ(line.text(), std::string(80, 'x'));
    EXPECT_EQ(line.tail(), "");
    EXPECT_EQ(Line("abc   ").trimmed_length(), 3u);
    EXPECT_TRUE(Line("   ").blank());
}

TEST(Line, TrimBlanks)
{
    EXPECT_EQ(trim_blanks("  multi  "), "multi");
    EXPECT_EQ(trim_blanks("   "), "");
    EXPECT_EQ(trim_blanks("a b"), "a b");
    EXPECT_EQ(trim_blanks("\tx "), "\tx");  // only the space is a blank
}

}  // namespace
}  // namespace cifsplit

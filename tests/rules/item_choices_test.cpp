/*
 * Tests how ItemChoices settles keep or remove for a line from the names it begins with. Random
 * short names and lines check the quick two-column look against the full decision, and fixed names
 * then pin down its answers and the list of names that decided nothing.
 */
#include "rules/item_choices.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace cifsplit {
namespace {

// The one look that lets most lines by never turns away a line a name matches.
TEST(ItemChoices, APairOfColumnsNeverHidesAMatch)
{
    // The fixed seed gives the same names and lines on each run, so a failure can be repeated.
    std::mt19937 random(20270102);
    // So few letters make random lines begin with a random name often enough to exercise the
    // check.
    const std::string alphabet = "_ab\t";
    const auto text = [&](std::size_t size) {
        std::string s = "_";
        for (std::size_t i = 1; i < size; ++i)
            s += alphabet[random() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 200; ++round) {
        ItemChoices choices;
        for (int n = 0; n < 3; ++n)
            choices.add(text(1 + random() % 4), n % 2 ? Choice::keep : Choice::remove);
        for (int i = 0; i < 200; ++i) {
            // The blanks keep columns 1 and 2 in range even when the text is a lone "_".
            const std::string line = text(1 + random() % 6) + std::string(80, ' ');
            // The check runs one way: may_begin() may say yes to a line that no name matches.
            if (choices.decide(line) != Choice::none) {
                EXPECT_TRUE(choices.may_begin(line[1], line[2])) << line;
            }
        }
    }
    ItemChoices choices;
    choices.add("_shelx_hkl", Choice::remove);
    EXPECT_FALSE(choices.may_begin('c', 'e'));
    EXPECT_FALSE(choices.may_begin('s', 'y'));
    EXPECT_TRUE(choices.may_begin('s', 'h'));
    EXPECT_FALSE(choices.keeps_any());
    choices.add("_a", Choice::keep);
    // "_a" ends before the second column looked at, so whatever stands there must pass.
    EXPECT_TRUE(choices.may_begin('a', 't'));
    EXPECT_TRUE(choices.keeps_any());
}

TEST(ItemChoices, TellsTheNamesThatDecidedNoLine)
{
    ItemChoices choices;
    choices.add("_shelx_hkl", Choice::remove);
    choices.add("_shelx", Choice::keep);
    choices.add("_cell", Choice::remove);
    choices.add("_cell", Choice::keep);
    // Both "_shelx_hkl" and "_shelx" begin this line; only the removal counts as used.
    EXPECT_EQ(choices.decide("_shelx_hkl_file"), Choice::remove);
    EXPECT_EQ(choices.decide("_cell_length_a 5"), Choice::remove);  // the removal wins the tie
    const std::vector<std::pair<std::string_view, Choice>> unused{{"_shelx", Choice::keep}, {"_cell", Choice::keep}};
    EXPECT_EQ(choices.unused(), unused);
}

}  // namespace
}  // namespace cifsplit

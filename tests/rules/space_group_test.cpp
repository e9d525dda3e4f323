// The space-group rewrite: every notation, the search window after the data name,
// and the row order that picks one notation among several.

#include "rules/space_group.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "near_miss.h"

namespace cifsplit {
namespace {

using rule_tests::blanks;

const std::string item = "_symmetry_space_group_name_H-M";

struct Notation {
    const char* pattern;
    const char* symbol;
};

// Written out here, in test order, so that a wrong or missing row shows.
const Notation notations[] = {
    {"P2(1)2(1)2(1)", "'P 21 21 21'"},
    {"C 1 2/c 1", "'C 2/c'"},
    {"C 1 2/m 1", "'C 2/m'"},
    {"C 1 2 1", "'C 2'"},
    {"P 1 2/m 1", "'P 2/m'"},
    {"P 1 21 1", "'P 21'"},
    {"P 1 2/c 1", "'P 2/c'"},
    {"P 1 2/n 1", "'P 2/n'"},
    {"P 1 2/a 1", "'P 2/a'"},
    {"P 1 21/m 1", "'P 21/m'"},
    {"P 1 21/c 1", "'P 21/c'"},
    {"P 1 21/n 1", "'P 21/n'"},
    {"P 1 21/a 1", "'P 21/a'"},
    {"P2(1)/n", "'P 21/n'"},
    {"P21/n", "'P 21/n'"},
    {"P21/a", "'P 21/a'"},
    {"P21/c", "'P 21/c'"},
    {"P2(1)/c", "'P 21/c'"},
    {"P2(1)/a", "'P 21/a'"},
};

std::vector<std::string_view> patterns()
{
    std::vector<std::string_view> out;
    for (const Notation& n : notations)
        out.emplace_back(n.pattern);
    return out;
}

// The data name, two blanks, the quoted short symbol: the quote in column 33.
std::string standard_line(std::string_view symbol) { return item + "  " + std::string(symbol); }

void expect_rewritten(const std::string& input, std::string_view symbol)
{
    SCOPED_TRACE(input);
    Line line(input);
    EXPECT_EQ(space_group_rule(line), Outcome::rerun_rules);
    EXPECT_EQ(line.text(), standard_line(symbol));
    EXPECT_EQ(line.trimmed_length(), line.text().size());
    // The rerun passes the standard line on as it is, so the chain cannot loop.
    EXPECT_EQ(space_group_rule(line), Outcome::passed_on);
    EXPECT_EQ(line.text(), standard_line(symbol));
}

void expect_left_alone(const std::string& input)
{
    SCOPED_TRACE(input);
    Line line(input);
    EXPECT_EQ(space_group_rule(line), Outcome::passed_on);
    EXPECT_EQ(line.text(), Line(input).text());
}

TEST(SpaceGroupRule, EveryNotationAnywhereInTheValueWindow)
{
    for (const Notation& n : notations) {
        const std::string pattern = n.pattern;
        expect_rewritten(item + "   '" + pattern + "'", n.symbol);
        // First start column: right after the data name, column 31.
        expect_rewritten(item + pattern, n.symbol);
        // Last end column: the trimmed length, here column 80.
        expect_rewritten(item + blanks(50 - pattern.size()) + pattern, n.symbol);
    }
}

TEST(SpaceGroupRule, NearMissesAndCutPatternsAreLeftAlone)
{
    const auto all = patterns();
    for (const Notation& n : notations) {
        for (const std::string& miss : rule_tests::near_misses(n.pattern)) {
            const std::string input = item + "   '" + miss + "'";
            if (!rule_tests::holds_any(Line(input), all))
                expect_left_alone(input);
        }
        // The last character would stand in column 81.
        const std::string pattern = n.pattern;
        expect_left_alone(item + blanks(51 - pattern.size()) + pattern);
    }
}

TEST(SpaceGroupRule, OtherLinesAreLeftAlone)
{
    const std::string inputs[] = {
        item + "   'P -1'",
        item,
        "_symmetry_space_group_name_H-  'P 1 21/c 1'",
        "_symmetry_space_group_name_Hall  'P21/c'",
        "_space_group_name_H-M_alt 'P 1 21/c 1'",
        "  'P 1 21/c 1'",
        "P21/c",
    };
    for (const std::string& input : inputs)
        expect_left_alone(input);
}

TEST(SpaceGroupRule, TheFirstRowInTableOrderDecidesNotTheFirstPosition)
{
    expect_rewritten(item + " 'P21/c' or 'P2(1)/n'", "'P 21/n'");
    expect_rewritten(item + " 'C 1 2 1' 'P2(1)2(1)2(1)'", "'P 21 21 21'");
    expect_rewritten(item + " 'P 1 21/a 1' 'P 1 2/c 1'", "'P 2/c'");
    expect_rewritten(item + " P2(1)/a P21/c", "'P 21/c'");
}

}  // namespace
}  // namespace cifsplit

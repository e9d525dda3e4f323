// Not-measured texts and value keywords: every entry, matched whole, within its
// column window.

#include "rules/value_filters.h"

#include <gtest/gtest.h>
#include <string>

#include "near_miss.h"

namespace cifsplit {
namespace {

using rule_tests::blanks;

// Written out here, so that a wrong or missing entry shows.
const std::string_view not_measured[] = {
    "not measured", "Not measured", "not_measured", "Not_measured",
};

// Letter case counts, which is why rigaku and Rigaku, or the three forms of xtal, are separate
// entries.
const std::string_view keywords[] = {
    "SHELX",         "xtal",          "Xtal",           "XTAL",           "rigaku",
    "Rigaku",        "TEXSAN",        "PLATON",         "PLUTON",         "ORTEP",
    "SIR92",         "SIR97",         "CRYSTALS",       "MSC/AFC",        "AFC/MSC",
    "NRCVAX",        "CAMERON",       "flotation",      "empirical via",  "international",
    "International", "not determined", "Not determined", "H atoms riding",
};

using Rule = Outcome (*)(const Line&);

// Both rules have the same signature and take the line as const, so one helper serves them. The
// quotes in the trace make leading blanks visible when a column case fails.
void expect_drop(Rule rule, const std::string& input, bool dropped)
{
    SCOPED_TRACE("'" + input + "'");
    EXPECT_EQ(rule(Line(input)), dropped ? Outcome::read_next_line : Outcome::passed_on);
}

TEST(NotMeasuredRule, EveryTextCountsFromColumnFiveToTheEnd)
{
    // Each text has 12 characters: 68 blanks put it in columns 69 to 80, and one blank more pushes
    // its last letter to column 81, outside the record.
    for (std::string_view entry : not_measured) {
        const std::string text(entry);
        expect_drop(not_measured_rule, blanks(4) + text, true);
        expect_drop(not_measured_rule, "_exptl_absorpt_correction_T_min '" + text + "'", true);
        expect_drop(not_measured_rule, blanks(80 - text.size()) + text, true);
        // Starting in column 4, also with text after it, or cut by column 80.
        expect_drop(not_measured_rule, blanks(3) + text, false);
        expect_drop(not_measured_rule, blanks(3) + text + " at all", false);
        // Non-blank characters before the text show that its start column decides, not the blanks
        // ahead of it.
        expect_drop(not_measured_rule, "abc" + text, false);
        expect_drop(not_measured_rule, blanks(81 - text.size()) + text, false);
    }
}

TEST(NotMeasuredRule, NearMissesStay)
{
    for (std::string_view entry : not_measured)
        for (const std::string& miss : rule_tests::near_misses(entry)) {
            // The item and its opening quote fill 28 columns, so the miss starts in column 29,
            // well inside the window, and only its spelling can keep it from matching.
            const std::string input = "_refine_ls_extinction_coef '" + miss + "'";
            if (!rule_tests::holds_any(Line(input), not_measured))
                expect_drop(not_measured_rule, input, false);
        }
}

TEST(ValueKeywordRule, EveryKeywordCountsFromColumnOneToTheEnd)
{
    for (std::string_view entry : keywords) {
        const std::string text(entry);
        // A keyword counts in column 1 itself, where the not-measured texts do not.
        expect_drop(value_keyword_rule, text, true);
        expect_drop(value_keyword_rule, text + " and more", true);
        expect_drop(value_keyword_rule, "_computing_structure_solution '" + text + " (1997)'", true);
        // SHELX after 75 blanks ends in column 80; after 76 only SHEL is left in the record.
        expect_drop(value_keyword_rule, blanks(80 - text.size()) + text, true);
        // The last character would stand in column 81.
        expect_drop(value_keyword_rule, blanks(81 - text.size()) + text, false);
    }
}

TEST(ValueKeywordRule, NearMissesStay)
{
    for (std::string_view entry : keywords)
        for (const std::string& miss : rule_tests::near_misses(entry)) {
            for (const std::string& input : {miss, "_computing_cell_refinement '" + miss + "'"})
                if (!rule_tests::holds_any(Line(input), keywords))
                    expect_drop(value_keyword_rule, input, false);
        }
    expect_drop(value_keyword_rule, "_cell_length_a 5.0", false);
    // The same letters in lower case are no match for SHELX.
    expect_drop(value_keyword_rule, "shelx", false);
}

}  // namespace
}  // namespace cifsplit

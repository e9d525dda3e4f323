// The unknown-value mark: cell angles become right angles, chemical and density
// lines holding one are dropped.

#include "rules/missing_values.h"

#include <gtest/gtest.h>
#include <string>

#include "near_miss.h"

namespace cifsplit {
namespace {

using rule_tests::blanks;

struct AngleCase {
    const char* what;
    std::string input;
    std::string expected;  // the text afterwards, up to its last non-blank column
};

TEST(CellAngleRule, TheFirstUnknownMarkBecomesARightAngle)
{
    // The text 90. overwrites three columns, starting at the mark or at its matching opening
    // quote, and nothing is shifted: with three blanks between two marks, two of them are
    // overwritten, one stays and the second mark keeps its column. A line ends at column 80, so a
    // mark in column 79, after 16 characters of name and 62 blanks, leaves room for 90 alone.
    const AngleCase cases[] = {
        {"bare mark", "_cell_angle_alpha ?", "_cell_angle_alpha 90."},
        {"wide gap", "_cell_angle_beta      ?", "_cell_angle_beta      90."},
        {"single quotes go with it", "_cell_angle_gamma '?'", "_cell_angle_gamma 90."},
        {"double quotes go with it", "_cell_angle_gamma \"?\"", "_cell_angle_gamma 90."},
        {"unmatched quotes stay", "_cell_angle_gamma '?\"", "_cell_angle_gamma '90."},
        {"a tab after the value is no blank", "_cell_angle_alpha ?  \t", "_cell_angle_alpha 90.\t"},
        {"only the first mark", "_cell_angle_alpha ?   ?", "_cell_angle_alpha 90. ?"},
        {"mark in column 79 is cut at 80", "_cell_angle_beta" + blanks(62) + "?",
         "_cell_angle_beta" + blanks(62) + "90"},
        {"mark in column 80 is cut at 80", "_cell_angle_beta" + blanks(63) + "?",
         "_cell_angle_beta" + blanks(63) + "9"},
        {"quoted mark ending in column 80", "_cell_angle_beta" + blanks(61) + "'?'",
         "_cell_angle_beta" + blanks(61) + "90."},
        {"quote then mark in column 80", "_cell_angle_beta" + blanks(62) + "'?",
         "_cell_angle_beta" + blanks(62) + "'9"},
        {"known angle", "_cell_angle_alpha 90.00(3)", "_cell_angle_alpha 90.00(3)"},
        {"other cell item", "_cell_length_a ?", "_cell_length_a ?"},
        {"prefix cut by one", "_cell_angle ?", "_cell_angle ?"},
        {"prefix changed at its end", "_cell_angleXalpha ?", "_cell_angleXalpha ?"},
        {"mark on a value line", "  ?", "  ?"},
    };
    for (const AngleCase& c : cases) {
        SCOPED_TRACE(c.what);
        Line line(c.input);
        EXPECT_EQ(cell_angle_rule(line), Outcome::passed_on);
        EXPECT_EQ(line.text(), c.expected);
        // The length must grow with the text: _cell_angle_alpha ? has 19 columns and becomes 21,
        // so a length kept from before would cut the new value short.
        EXPECT_EQ(line.trimmed_length(), c.expected.size());
    }
}

// One line given to both rules, with a flag for each that says whether it drops the line. No row
// sets both, as the two prefixes exclude each other.
struct DropCase {
    std::string input;
    bool chemical_drops;
    bool density_drops;
};

TEST(MissingValueRules, ChemicalAndDensityLinesHoldingTheMarkAreDropped)
{
    // Both the prefix and the mark are needed. _exptl_crystal_density ? stays because the prefix
    // goes on with an underscore, and the third row puts the mark in column 80, after 21
    // characters of name and 58 blanks, so the search must reach the last column.
    const DropCase cases[] = {
        {"_chemical_formula_sum ?", true, false},
        {"_chemical_melting_point '?'", true, false},
        {"_chemical_name_common" + blanks(58) + "?", true, false},
        {"_chemical_formula_weight 78.11", false, false},
        {"_chemica ?", false, false},
        {"_chemicaX_formula_sum ?", false, false},
        {"_exptl_crystal_density_diffrn ?", false, true},
        {"_exptl_crystal_density_meas '?'", false, true},
        {"_exptl_crystal_density_diffrn 1.25", false, false},
        {"_exptl_crystal_density ?", false, false},
        {"_exptl_crystal_densitX_diffrn ?", false, false},
        {"_cell_length_a ?", false, false},
        {"  ?", false, false},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.input);
        const Line line(c.input);
        EXPECT_EQ(chemical_missing_rule(line),
                  c.chemical_drops ? Outcome::read_next_line : Outcome::passed_on);
        EXPECT_EQ(density_missing_rule(line),
                  c.density_drops ? Outcome::read_next_line : Outcome::passed_on);
    }
}

}  // namespace
}  // namespace cifsplit

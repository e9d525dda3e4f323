// The suppression list and the three value searches.

#include "rules/item_suppression.h"

#include <gtest/gtest.h>
#include <string>

#include "near_miss.h"
#include "io/line_reader.h"

namespace cifsplit {
namespace {

using rule_tests::blanks;

// Written out here, so that a wrong or missing entry shows.
const std::string_view prefixes[] = {
    "data_",
    "_audit_",
    "_database_code_",
    "_journal_coeditor_code",
    "_journal_coden",
    "_journal_date",
    "_journal_issue",
    "_journal_paper",
    "_computing",
    "_diffrn_source ",
    "_diffrn_radiation",
    "_cell_measurement_reflns_used",
    "_cell_measurement_theta_min",
    "_cell_measurement_theta_max",
    "_exptl_crystal_description",
    "_exptl_crystal_size_",
    "_exptl_crystal_colour",
    "_exptl_crystal_density_method",
    "_diffrn_measurement_device",
    "_diffrn_measurement_method",
    "_diffrn_reflns_",
    "_reflns_number_total",
    "_reflns_number_observed",
    "_reflns_observed_criterion",
    "_refine_ls_structure_factor_coef",
    "_refine_ls_goodness_of_fit_obs",
    "_refine_ls_number_reflns",
    "_refine_ls_number_parameters",
    "_refine_ls_shift/esd_max",
    "_refine_diff_density_max",
    "_refine_diff_density_min",
    "_refine_ls_wR_factor_all",
    "_refine_ls_goodness_of_fit_all",
    "_refine_ls_R_factor_gt",
    "_refine_ls_matrix_type",
    "_refine_ls_wR_factor_gt",
    "_refine_ls_shift/su_max",
    "_refine_ls_shift/esd_mean",
    "_refine_ls_R_factor_all",
    "_refine_ls_shift/su_mean",
    "_refine_ls_abs_structure_details",
    "_refine_ls_extinction_expression",
    "_refine_ls_wR_factor_ref",
    "_refine_ls_number_restraints",
    "_refine_ls_weighting_details",
    "_refine_ls_goodness_of_fit_ref",
    "_refine_ls_restrained",
    "_refine_ls_number_constraints",
    "_chemical_compound_source",
    "_reflns_number_gt",
    "_exptl_crystal_F_000",
    "_reflns_threshold_expression",
    "_atom_sites_solution_",
    "_refine_ls_abs_structure_Flack",
    "_diffrn_measured_fraction",
    "_exptl_absorpt_",
    "_publ_requested_",
    "_diffrn_measurement_details",
    "_diffrn_detector",
    "_atom_type_",
};

// Columns are counted from one and both limits are inclusive, so a first_start of 2 means one
// character stands before the text.
struct Search {
    std::string_view text;
    std::size_t first_start;
    std::size_t last_start;
};

const Search searches[] = {
    {"calc w", 2, 12},
    {"Flack", 2, 7},
    {"Fc^*^", 2, 7},
};

// The same three texts as in searches, as a plain list for holds_any; a new search needs an entry
// in both.
const std::string_view search_texts[] = {"calc w", "Flack", "Fc^*^"};

// Mirrors the chain for a single line: a drop shows as read_next_line from either step, a kept
// line as passed_on from both.
void expect_drop(const std::string& input, bool dropped)
{
    SCOPED_TRACE("'" + input + "'");
    // With an empty reader, a lone name such as "_audit_" finds no value after it and must still
    // count as dropped.
    LineReader nothing_after(std::string_view(), "test.cif");
    Line line(input);
    // The rule's two steps, as the chain runs them.
    Outcome outcome = suppressed_name_rule(line, nothing_after);
    // The value search sees just the lines that the name rule let through; calling it regardless
    // would overwrite the first step's outcome.
    if (outcome == Outcome::passed_on)
        outcome = value_search_rule(line);
    EXPECT_EQ(outcome, dropped ? Outcome::read_next_line : Outcome::passed_on);
}

// The near misses of every prefix that no other prefix catches.
std::vector<std::string> prefix_near_misses()
{
    // A near miss of one prefix may begin with another entry and is then rightly dropped, so each
    // candidate is checked against the whole list.
    std::vector<std::string> out;
    for (std::string_view prefix : prefixes)
        for (const std::string& miss : rule_tests::near_misses(prefix))
            if (!rule_tests::begins_with_any(Line(miss), prefixes))
                out.push_back(miss);
    return out;
}

TEST(ItemSuppressionRule, EveryPrefixDropsItsLines)
{
    for (std::string_view prefix : prefixes) {
        expect_drop(std::string(prefix), true);
        expect_drop(std::string(prefix) + " 'value'", true);
        // The "x" joins on without a gap, so a longer name such as "_audit_x" has to fall too.
        // After "_diffrn_source ", whose entry ends in a blank, it is a value instead.
        expect_drop(std::string(prefix) + "x 1.0", true);
    }
}

TEST(ItemSuppressionRule, NearMissesAndOtherItemsStay)
{
    for (const std::string& miss : prefix_near_misses())
        expect_drop(miss, false);
    // "_diffrn_source_type" has an underscore where the entry "_diffrn_source " has its blank, and
    // "  data_x" is indented, while prefixes count from the first column.
    for (const char* input : {"_diffrn_source_type 'sealed tube'", "_diffrn_sourceX", "_cell_length_a 5.0",
                              "  data_x", "_journal_name_full 'J. Example'", "_atom_site_label"})
        expect_drop(input, false);
}

TEST(ItemSuppressionRule, ValueSearchesStartWithinTheirColumns)
{
    for (const Search& s : searches) {
        const std::string text(s.text);
        // Runs one column past each limit: "Flack" is tried at 1 to 8 and must drop at 2 to 7,
        // where one to six blanks precede it.
        for (std::size_t start = 1; start <= s.last_start + 1; ++start)
            expect_drop(blanks(start - 1) + text + " = 1", start >= s.first_start && start <= s.last_start);
        expect_drop("'" + text, true);
        for (const std::string& miss : rule_tests::near_misses(s.text)) {
            // One blank starts the miss in column two, inside the range of all three searches, so
            // only its altered text can keep the line.
            const std::string input = " " + miss;
            if (!rule_tests::holds_any(Line(input), search_texts))
                expect_drop(input, false);
        }
    }
    // A realistic value line of the weighting scheme.
    expect_drop(" 'calc w=1/[\\s^2^(Fo^2^)+(0.0452P)^2^+0.41P]'", true);
    expect_drop(" 'calc'", false);
}

TEST(IsSuppressedItem, EveryDataNameOfTheListButNotTheBlockKeyword)
{
    for (std::string_view prefix : prefixes) {
        SCOPED_TRACE(prefix);
        // "data_" is on the drop list yet starts a block and is no data name, so it is the one
        // entry that must answer false.
        EXPECT_EQ(is_suppressed_item(Line(prefix)), prefix != "data_");
    }
    for (const std::string& miss : prefix_near_misses())
        EXPECT_FALSE(is_suppressed_item(Line(miss))) << miss;
    // The value searches are no data names.
    EXPECT_FALSE(is_suppressed_item(Line(" calc w=1/[\\s^2^(Fo^2^)]")));
    EXPECT_FALSE(is_suppressed_item(Line("data_x")));
}

}  // namespace
}  // namespace cifsplit

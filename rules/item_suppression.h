#pragma once
// The lines of bookkeeping, computing, experiment and refinement-statistics
// items are dropped, and so are three kinds of stray value lines.

#include <array>
#include <cstddef>
#include <string_view>

#include "core/outcome.h"
#include "core/line.h"
#include "core/line_source.h"
#include "core/trigger.h"

namespace cifsplit {

inline constexpr std::array<std::string_view, 60> suppressed_prefixes{
    "data_",
    "_audit_",
    "_database_code_",
    "_journal_coeditor_code",
    "_journal_coden",
    "_journal_date",
    "_journal_issue",
    "_journal_paper",
    "_computing",
    "_diffrn_source ",  // the bare name: _diffrn_source_type and the like stay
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
static_assert(suppressed_prefixes[9].size() == 15);

// A value line caught by the text starting in a column from `first_start` to `last_start`.
struct ValueSearch {
    std::string_view text;
    std::size_t first_start;
    std::size_t last_start;
};
constexpr std::string_view text_of(const ValueSearch& row) { return row.text; }

inline constexpr std::array<ValueSearch, 3> value_searches{{
    {"calc w", 2, 12},
    {"Flack", 2, 7},
    {"Fc^*^", 2, 7},
}};

// The rule is two steps of the chain, in this order, so that the chain can
// leave out each one where it cannot match: the names at the line's start (a
// removed name alone on its line takes its value along, item_values.h), then
// the value searches near it.
Outcome suppressed_name_rule(Line& line, LineSource& reader);
inline constexpr Trigger suppressed_name_rule_trigger = Trigger::beginning(suppressed_prefixes);
Outcome value_search_rule(const Line& line);
inline constexpr Trigger value_search_rule_trigger = Trigger::holding(value_searches);

// Drops an item line as the list does, with its value if it stands alone:
// read_next_line, or rerun_rules on a line after it that is no value.
Outcome remove_item(Line& line, LineSource& reader);

// Whether the line is the item line of a suppressed item (a data name, not "data_"):
// a loop headed by one is dropped whole.
bool is_suppressed_item(const Line& line);

}  // namespace cifsplit

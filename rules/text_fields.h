#pragma once
// Descriptive items are dropped with the semicolon text field that follows them;
// comment lines are dropped.

#include <array>
#include <string_view>

#include "core/outcome.h"
#include "core/line.h"
#include "core/line_source.h"
#include "core/trigger.h"

namespace cifsplit {

inline constexpr std::array<std::string_view, 24> text_field_items{
    "_chemical_name_systematic",
    "_publ_section_abstract",
    "_publ_section_comment",
    "_publ_section_acknowledgements",
    "_publ_section_references",
    "_publ_section_figure_captions",
    "_publ_section_exptl_prep",
    "_publ_section_exptl_refinement",
    "_publ_section_title_footnote",
    "_exptl_crystal_preparation",
    "_publ_contact_",
    "_publ_section_experimental",
    "_diffrn_special_details",
    "_geom_special_details",
    "_refine_special_details",
    "_exptl_special_details",
    "_refine_ls_extinction_method",
    "_computing_data_collection",
    "_refine_ls_weighting_scheme",
    "_refine_ls_hydrogen_treatment",
    "_exptl_crystal_              ",  // the bare name: 14 blanks must follow
    "_computing_structure_refinement",
    "_publ_section_synopsis",
    "_refine_ls_extinction_coef",
};
static_assert(text_field_items[20].size() == 29);

// Reads the text field after a triggering item line itself: read_next_line when
// a field was consumed, rerun_rules on the first line after an item without one.
// An item name alone on its line also takes a value on the next line along.
// The input may end before the field opens (outside any other field).
Outcome text_field_rule(Line& line, LineSource& reader);
bool is_text_field_item(const Line& line);
inline constexpr Trigger text_field_rule_trigger = Trigger::beginning(text_field_items);
Outcome comment_rule(const Line& line);
inline constexpr Trigger comment_rule_trigger = Trigger::beginning(comment_mark);

}  // namespace cifsplit

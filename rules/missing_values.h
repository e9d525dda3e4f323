#pragma once
// The unknown-value mark "?": an unknown cell angle becomes 90 degrees, and
// chemical and density lines holding one are dropped.

#include <string_view>

#include "core/outcome.h"
#include "core/line.h"
#include "core/trigger.h"

namespace cifsplit {

inline constexpr std::string_view cell_angle_item = "_cell_angle_";
inline constexpr std::string_view right_angle = "90.";
inline constexpr std::string_view chemical_items = "_chemical";
inline constexpr std::string_view density_items = "_exptl_crystal_density_";
inline constexpr char unknown_mark = '?';

// Always passed_on; the first "?" of a cell-angle line becomes "90.". A quoted
// '?' or "?" loses its quotes with it, so the value stays readable.
Outcome cell_angle_rule(Line& line);
inline constexpr Trigger cell_angle_rule_trigger = Trigger::beginning(cell_angle_item);
Outcome chemical_missing_rule(const Line& line);
inline constexpr Trigger chemical_missing_rule_trigger = Trigger::beginning(chemical_items);
Outcome density_missing_rule(const Line& line);
inline constexpr Trigger density_missing_rule_trigger = Trigger::beginning(density_items);

}  // namespace cifsplit

#pragma once
// The space-group line in one of nineteen long or subscript notations becomes
// the standard line with the short symbol.

#include <array>
#include <string_view>

#include "core/outcome.h"
#include "core/line.h"
#include "core/trigger.h"

namespace cifsplit {

inline constexpr std::string_view space_group_item = "_symmetry_space_group_name_H-M";

// A recognised notation and the quoted short symbol that replaces the whole line:
// the data name, two blanks, then the symbol, so the quote stands in column 33.
struct SpaceGroupRow {
    std::string_view pattern;
    std::string_view symbol;
};
constexpr std::string_view text_of(const SpaceGroupRow& row) { return row.pattern; }

// In test order: the first row whose pattern the value holds decides.
inline constexpr std::array<SpaceGroupRow, 19> space_group_table{{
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
}};

// rerun_rules after a rewrite, else passed_on.
Outcome space_group_rule(Line& line);
inline constexpr Trigger space_group_rule_trigger = Trigger::beginning(space_group_item);

}  // namespace cifsplit

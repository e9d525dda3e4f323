#include "rules/space_group.h"

#include <algorithm>

#include "rules/text_search.h"

namespace cifsplit {

namespace {

constexpr TextSearch<space_group_table> pattern_search;

// The value is looked for only after the data name.
constexpr std::size_t first_value_column = space_group_item.size() + 1;

constexpr std::string_view symbol_gap = "  ";

constexpr bool symbols_hold_no_pattern()
{
    for (const auto& row : space_group_table)
        for (const auto& other : space_group_table)
            if (row.symbol.find(other.pattern) != std::string_view::npos)
                return false;
    return true;
}
// So a rewritten line passes the rule on its rerun, and the rerun cannot loop.
static_assert(symbols_hold_no_pattern());

}  // namespace

Outcome space_group_rule(Line& line)
{
    if (!line.begins_with(space_group_item))
        return Outcome::passed_on;
    // The first row of the table that the value holds decides, wherever it stands.
    std::size_t first_row = space_group_table.size();
    pattern_search.find(line, first_value_column, line.trimmed_length(), [&](std::size_t row, std::size_t) {
        first_row = std::min(first_row, row);
        return false;
    });
    if (first_row == space_group_table.size())
        return Outcome::passed_on;
    const SpaceGroupRow& row = space_group_table[first_row];
    line.clear();
    char* out = line.data();
    out = std::copy(space_group_item.begin(), space_group_item.end(), out);
    out = std::copy(symbol_gap.begin(), symbol_gap.end(), out);
    std::copy(row.symbol.begin(), row.symbol.end(), out);
    line.retrim();
    return Outcome::rerun_rules;
}

}  // namespace cifsplit

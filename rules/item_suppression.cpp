#include "rules/item_suppression.h"

#include <algorithm>
#include <bit>

#include "rules/text_search.h"

namespace cifsplit {

namespace {

constexpr PairIndex prefix_index = index_pairs(suppressed_prefixes);
constexpr PairIndex search_index = index_pairs(value_searches);

constexpr std::size_t block_entry = 0;
static_assert(suppressed_prefixes[block_entry] == block_keyword);

constexpr std::size_t search_first_start = std::min({value_searches[0].first_start,
                                                     value_searches[1].first_start,
                                                     value_searches[2].first_start});
constexpr std::size_t search_last_start = std::max({value_searches[0].last_start,
                                                    value_searches[1].last_start,
                                                    value_searches[2].last_start});

// One pass over the start columns of all three searches.
bool holds_value_search(const Line& line)
{
    const char* columns = line.all_columns().data();
    for (std::size_t c = search_first_start; c <= search_last_start; ++c) {
        const char* at = columns + c - 1;
        for (std::uint64_t m = search_index.candidates(at); m != 0; m &= m - 1) {
            const ValueSearch& row = value_searches[static_cast<std::size_t>(std::countr_zero(m))];
            if (c >= row.first_start && c <= row.last_start &&
                std::string_view(at, row.text.size()) == row.text)
                return true;
        }
    }
    return false;
}

}  // namespace

Outcome item_suppression_rule(const Line& line)
{
    if (first_prefix(line, suppressed_prefixes, prefix_index) != suppressed_prefixes.size() ||
        holds_value_search(line))
        return Outcome::read_next_line;
    return Outcome::passed_on;
}

bool is_suppressed_item(const Line& line)
{
    const std::size_t entry = first_prefix(line, suppressed_prefixes, prefix_index);
    return entry != suppressed_prefixes.size() && entry != block_entry;
}

}  // namespace cifsplit

/*
 * Drops lines by how they begin or by text found at set columns. Each rule answers with an
 * Outcome: pass the line on, read the next one, or run the rules again on the line now held. The
 * name rule hands items to remove_item, which may read further lines; the value search looks at
 * the current line alone.
 */
#include "rules/item_suppression.h"

#include <algorithm>

#include "rules/item_values.h"
#include "rules/text_search.h"

namespace cifsplit {

namespace {

constexpr PrefixIndex prefix_index = index_prefixes(suppressed_prefixes);
constexpr TextSearch<value_searches> value_search;

// The assertion stops the build if a reordered list moves the block keyword away from this index.
constexpr std::size_t block_entry = 0;
static_assert(suppressed_prefixes[block_entry] == block_keyword);

constexpr std::size_t search_first_start = std::min({value_searches[0].first_start,
                                                     value_searches[1].first_start,
                                                     value_searches[2].first_start});
// The last column a hit can touch: a 5-character text starting no later than column 10 ends by
// column 14.
constexpr std::size_t search_last_column = std::max({value_searches[0].last_start + value_searches[0].text.size() - 1,
                                                     value_searches[1].last_start + value_searches[1].text.size() - 1,
                                                     value_searches[2].last_start + value_searches[2].text.size() - 1});

// One pass over the columns of all three searches.
bool holds_value_search(const Line& line)
{
    // The joint range is wider than a single search may allow, so each hit is checked against its
    // own search's start columns.
    return value_search.find(line, search_first_start, search_last_column,
                             [](std::size_t i, std::size_t start) {
                                 return start >= value_searches[i].first_start &&
                                        start <= value_searches[i].last_start;
                             });
}

}  // namespace

Outcome suppressed_name_rule(Line& line, LineSource& reader)
{
    const std::size_t entry = first_prefix(line, suppressed_prefixes, prefix_index);
    if (entry == suppressed_prefixes.size())
        return Outcome::passed_on;
    if (entry == block_entry) {
        // Only a block that joins the file being written gets here.
        reader.removed(Reason::joined_block);
        return Outcome::read_next_line;
    }
    return remove_item(line, reader);
}

Outcome remove_item(Line& line, LineSource& reader)
{
    // Told before drop_item_value reads on, while `line` is still the item's own. A name alone on
    // its line has its value further down; a line handed back from there has not met the rules
    // yet, hence the rerun.
    reader.removed(Reason::removed_item);
    // At the end of the input the next read ends the run as usual.
    if (is_lone_data_name(line) && drop_item_value(line, reader, Comments::passed_over) == ValueEnd::handed_back)
        return Outcome::rerun_rules;
    return Outcome::read_next_line;
}

Outcome value_search_rule(const Line& line)
{
    return holds_value_search(line) ? Outcome::read_next_line : Outcome::passed_on;
}

bool is_suppressed_item(const Line& line)
{
    // The block keyword shares the list but is no item, so its entry does not count.
    const std::size_t entry = first_prefix(line, suppressed_prefixes, prefix_index);
    return entry != suppressed_prefixes.size() && entry != block_entry;
}

}  // namespace cifsplit

#include "rules/value_filters.h"

#include "rules/text_search.h"

namespace cifsplit {

namespace {
constexpr PairIndex not_measured_index = index_pairs(not_measured_texts);
constexpr PairIndex keyword_index = index_pairs(value_keywords);
}  // namespace

Outcome not_measured_rule(const Line& line)
{
    return found_within(line, not_measured_first_column, line.trimmed_length(),
                        not_measured_texts, not_measured_index, true) != 0
               ? Outcome::read_next_line
               : Outcome::passed_on;
}

Outcome value_keyword_rule(const Line& line)
{
    return found_within(line, 1, line.trimmed_length(), value_keywords, keyword_index, true) != 0
               ? Outcome::read_next_line
               : Outcome::passed_on;
}

}  // namespace cifsplit

/*
 * Scans a line for fixed texts and turns a match into read_next_line, which ends the line's turn
 * in the chain before it can be written or saved; otherwise later steps see it.
 */
#include "rules/value_filters.h"

#include "rules/text_search.h"

namespace cifsplit {

namespace {
constexpr TextSearch<not_measured_texts> not_measured_search;
constexpr TextSearch<value_keywords> keyword_search;
}  // namespace

Outcome not_measured_rule(const Line& line)
{
    return not_measured_search.any_within(line, not_measured_first_column, line.trimmed_length())
               ? Outcome::read_next_line
               : Outcome::passed_on;
}

Outcome value_keyword_rule(const Line& line)
{
    return keyword_search.any_within(line, 1, line.trimmed_length())
               ? Outcome::read_next_line
               : Outcome::passed_on;
}

}  // namespace cifsplit

/*
 * Drops descriptive items with their values, and comment lines. The reading ahead is done in
 * `line` itself: after rerun_rules it holds a later line, still to be judged.
 */
#include "rules/text_fields.h"

#include "rules/item_values.h"
#include "rules/text_search.h"

namespace cifsplit {

namespace {
constexpr PrefixIndex item_index = index_prefixes(text_field_items);
}  // namespace

Outcome text_field_rule(Line& line, LineSource& reader)
{
    if (first_prefix(line, text_field_items, item_index) == text_field_items.size())
        return Outcome::passed_on;
    // Told before the next read, which replaces the line.
    reader.removed(Reason::text_field);
    if (is_lone_data_name(line)) {
        switch (drop_item_value(line, reader, Comments::passed_over, Reason::text_field)) {
        case ValueEnd::dropped:
            return Outcome::read_next_line;
        case ValueEnd::handed_back:
            return Outcome::rerun_rules;
        case ValueEnd::end_of_input:
            reader.fail_at_end();
        }
    }
    // Not a lone name, so a field is optional: the first ";" line opens it, the second closes it.
    int delimiter_count = 0;
    for (;;) {
        reader.read_within_rule(line);
        if (line.blank())
            continue;
        if (line.column(1) == text_field_delimiter) {
            reader.removed(Reason::text_field);
            if (++delimiter_count == 2)
                return Outcome::read_next_line;
        } else if (delimiter_count == 0) {
            // No field has opened, so this line, even a comment, goes back to the rules untouched.
            return Outcome::rerun_rules;
        } else {
            reader.removed(Reason::text_field);
        }
    }
}

Outcome comment_rule(const Line& line)
{
    return line.column(1) == comment_mark ? Outcome::read_next_line : Outcome::passed_on;
}

}  // namespace cifsplit

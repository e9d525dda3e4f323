/*
 * Drops descriptive items with their values, reading on from the item line. A name alone on its
 * line goes through drop_item_value, which also takes a one-line value; after any other item line,
 * semicolon lines are counted to find the field's end. Either way, a line that turns out not to
 * belong to the item is left in the caller's line and judged afresh.
 */
#include "rules/text_fields.h"

#include "rules/item_values.h"
#include "rules/text_search.h"

namespace cifsplit {

namespace {
constexpr PrefixIndex item_index = index_prefixes(text_field_items);
}  // namespace

bool is_text_field_item(const Line& line)
{
    return first_prefix(line, text_field_items, item_index) != text_field_items.size();
}

Outcome text_field_rule(Line& line, LineSource& reader)
{
    if (!is_text_field_item(line))
        return Outcome::passed_on;
    reader.removed(Reason::text_field);
    if (is_lone_data_name(line)) {
        switch (drop_item_value(line, reader, Comments::passed_over, Reason::text_field)) {
        case ValueEnd::dropped:
            return Outcome::read_next_line;
        case ValueEnd::handed_back:
            return Outcome::rerun_rules;
        case ValueEnd::end_of_input:
            // The input may end here, as a CIF may, but not inside a field.
            if (reader.text_field_open())
                reader.fail_at_end();
            return Outcome::read_next_line;
        }
    }
    // 0 before the field, 1 inside it: after the item line, the lines ";", "words", ";" raise it
    // to 1, leave it, then end the rule at 2.
    int delimiter_count = 0;
    for (;;) {
        // Before the field opens the input may end, as a CIF may.
        if (!reader.read(line)) {
            if (delimiter_count != 0 || reader.text_field_open())
                reader.fail_at_end();
            return Outcome::read_next_line;
        }
        if (line.blank())
            continue;
        if (line.column(1) == text_field_delimiter) {
            reader.removed(Reason::text_field);
            if (++delimiter_count == 2)
                return Outcome::read_next_line;
        } else if (delimiter_count == 0) {
            // Already read but not part of the item: asking for the next line here would lose it.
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

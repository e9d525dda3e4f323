#include "rules/item_values.h"

namespace cifsplit {

namespace {

bool is_value(const Line& line)
{
    for (const std::string_view start : non_value_starts)
        if (line.begins_with(start))
            return false;
    return true;
}

}  // namespace

bool is_lone_data_name(const Line& line)
{
    // Most names have their value beside them: the blank is found first.
    return line.column(1) == data_name_mark && !line.is_loop_header_name() &&
           line.text().find(' ') == std::string_view::npos && line.text().find('\t') == std::string_view::npos;
}

ValueEnd drop_item_value(Line& line, LineSource& reader, Comments comments)
{
    do {
        if (!reader.read(line))
            return ValueEnd::end_of_input;
    } while (line.blank() || (comments == Comments::passed_over && line.column(1) == comment_mark));

    if (line.column(1) == comment_mark)
        return ValueEnd::handed_back;
    if (line.column(1) == text_field_delimiter) {
        do
            reader.read_within_rule(line);
        while (line.column(1) != text_field_delimiter);
        return ValueEnd::dropped;
    }
    return is_value(line) ? ValueEnd::dropped : ValueEnd::handed_back;
}

}  // namespace cifsplit

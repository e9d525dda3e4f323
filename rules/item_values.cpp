#include "rules/item_values.h"

namespace cifsplit {

bool is_lone_data_name(const Line& line)
{
    // Most names have their value beside them: the blank is found first.
    return line.column(1) == data_name_mark && !line.is_loop_header_name() &&
           line.text().find(' ') == std::string_view::npos && line.text().find('\t') == std::string_view::npos;
}

bool is_item_value(const Line& line)
{
    for (const std::string_view start : non_value_starts)
        if (line.begins_with(start))
            return false;
    return true;
}

ValueEnd drop_item_value(Line& line, LineSource& reader, Comments comments, Reason reason)
{
    for (;;) {
        if (!reader.read(line))
            return ValueEnd::end_of_input;
        if (line.blank())
            continue;
        if (line.column(1) != comment_mark)
            break;
        if (comments == Comments::end_search)
            return ValueEnd::handed_back;
        reader.removed(Reason::comment);
    }
    if (line.column(1) == text_field_delimiter) {
        reader.removed(reason);
        do {
            reader.read_within_rule(line);
            if (!line.blank())
                reader.removed(reason);
        } while (line.column(1) != text_field_delimiter);
        return ValueEnd::dropped;
    }
    if (!is_item_value(line))
        return ValueEnd::handed_back;
    reader.removed(reason);
    return ValueEnd::dropped;
}

}  // namespace cifsplit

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
    return take_item_value(line, reader, comments, [&] { reader.removed(reason); });
}

}  // namespace cifsplit

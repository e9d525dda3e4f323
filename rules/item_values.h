#pragma once
// A removed data name takes its value along when the value stands on the lines
// after it: a line of its own, or a semicolon text field. Left behind, it would
// be a value without a name, which no CIF reader reads.

#include <array>
#include <string_view>

#include "core/line.h"
#include "core/line_fates.h"
#include "core/line_source.h"

namespace cifsplit {

// Lines that begin with one of these are no value: the next item, loop or block.
inline constexpr std::array<std::string_view, 6> non_value_starts{
    std::string_view(&data_name_mark, 1), loop_keyword, block_keyword, "save_", "global_", "stop_",
};

// A data name alone on its line, and not one of a loop's header names (whose
// values are the loop's rows): its value, if any, stands on the lines after it.
bool is_lone_data_name(const Line& line);

// Whether the line, after a lone data name, is its value: it begins with
// none of `non_value_starts`.
bool is_item_value(const Line& line);

enum class Comments {
    passed_over,  // dropped on the way to the value
    end_search,   // handed back, for the caller to judge
};

enum class ValueEnd {
    dropped,       // the value is gone; the caller reads on
    handed_back,   // `line` holds the next line, which is not a value
    end_of_input,  // nothing came after the name
};

// Reads the lines after a lone data name up to its value, and hands each line
// of the value to `take`: blank lines are passed over, comment lines dropped
// (told to the reader's listener as such) or, with `end_search`, handed back;
// then a text field is taken through its closing line (the end of the input
// inside it is an error; its blank lines are passed over), or a line that
// begins with none of `non_value_starts` is taken as the value. Returns
// `dropped` once the value is taken.
template <typename Take>
ValueEnd take_item_value(Line& line, LineSource& reader, Comments comments, Take take)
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
        take();
        do {
            reader.read_within_rule(line);
            if (!line.blank())
                take();
        } while (line.column(1) != text_field_delimiter);
        return ValueEnd::dropped;
    }
    if (!is_item_value(line))
        return ValueEnd::handed_back;
    take();
    return ValueEnd::dropped;
}

// The value after a lone data name that was removed, dropped: its lines are
// told to the reader's listener under `reason`.
ValueEnd drop_item_value(Line& line, LineSource& reader, Comments comments,
                         Reason reason = Reason::removed_value);

}  // namespace cifsplit

#pragma once
// Where the written lines go.

#include <string_view>

#include "core/line.h"

namespace cifsplit {

class LineSink {
public:
    virtual ~LineSink() = default;

    // One line and its LF: `head`, then `tail` right after it.
    virtual void write(std::string_view head, std::string_view tail) = 0;

    void write_line(std::string_view text) { write(text, {}); }

    // A line as it was read: longer than 80 columns, it is written whole.
    void write_whole(const Line& line)
    {
        if (line.tail().empty())
            write(line.text(), {});
        else
            write(line.all_columns(), line.tail());
    }
};

}  // namespace cifsplit

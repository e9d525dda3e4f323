#pragma once
// Where the written lines go.

#include <cstddef>
#include <cstring>
#include <string_view>

#include "core/line.h"

namespace cifsplit {

class LineSink {
public:
    virtual ~LineSink() = default;

    // One line and its LF: `head`, then `tail` right after it.
    virtual void write(std::string_view head, std::string_view tail) = 0;

    void write_line(std::string_view text)
    {
        if (text.size() < room())
            return put(text.data(), text.size());
        write(text, {});
    }

    // A line as it was read: longer than 80 columns, it is written whole.
    void write_whole(const Line& line)
    {
        if (!line.tail().empty())
            return write(line.all_columns(), line.tail());
        // All 80 columns in one copy of fixed size, which costs less than one
        // of the line's own length; the LF then stands over the blanks.
        if (line_width < room()) {
            // Read before the copy, which the compiler must assume may change them.
            char* const at = room_;
            const std::size_t n = line.trimmed_length();
            std::memcpy(at, line.all_columns().data(), line_width);
            at[n] = '\n';
            room_ = at + n + 1;
            return;
        }
        write(line.text(), {});
    }

protected:
    // Where a sink may let lines be written straight into its buffer, without
    // a call: from `room_` to `room_end_`, which the sink sets, and takes back
    // (`room_` having moved past the lines written) before anything else it does.
    char* room_ = nullptr;
    char* room_end_ = nullptr;

private:
    std::size_t room() const { return static_cast<std::size_t>(room_end_ - room_); }
    void put(const char* text, std::size_t size)
    {
        std::memcpy(room_, text, size);
        room_[size] = '\n';
        room_ += size + 1;
    }
};

}  // namespace cifsplit

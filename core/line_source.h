#pragma once
// Where the lines come from, for the rules that read the lines after their
// trigger themselves.

#include <cstdint>

#include "core/line.h"

namespace cifsplit {

class LineSource {
public:
    virtual ~LineSource() = default;

    // The next line into `line`; false at the end of the input, and at every
    // read after it.
    virtual bool read(Line& line) = 0;

    // The report of an end of the input where a rule expects more.
    [[noreturn]] virtual void fail_at_end() const = 0;

    // The number of the last line read, counting from 1; blank lines count.
    virtual std::uint64_t line_number() const = 0;

    // A read inside a rule: the end of the input there is an error.
    void read_within_rule(Line& line)
    {
        if (!read(line))
            fail_at_end();
    }
};

}  // namespace cifsplit

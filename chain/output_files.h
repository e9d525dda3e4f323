#pragma once
// Where the blocks go: one new file per block, at most one open at a time.

#include <string_view>

#include "core/line_sink.h"

namespace cifsplit {

// Lines written before the first file is created, or after one is closed,
// have no file to go to: they are discarded.
class OutputFiles : public LineSink {
public:
    // Creates the named file new; a name that is taken in any way ends the run.
    virtual void create(std::string_view name) = 0;
    // Closes the current file, if one is open.
    virtual void close() = 0;
};

}  // namespace cifsplit

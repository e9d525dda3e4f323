#pragma once
// Where the writer puts the files when they go into one archive, not a folder.

#include <string_view>

namespace cifsplit {

// The writer's thread calls these, one file at a time: begin, the file's
// bytes in order, then end or drop. A file is held until its end, since a
// member's header needs its size.
class Members {
public:
    virtual ~Members() = default;
    // Throw RunError.
    virtual void begin() = 0;
    virtual void write(std::string_view bytes) = 0;
    // The file's bytes so far, open for reading and writing: what a FileCheck reads.
    virtual int held() const = 0;
    // Adds the file, whole, under `name`. Throws RunError.
    virtual void end(std::string_view name) = 0;
    // The file goes nowhere: a block cut short.
    virtual void drop() noexcept = 0;

    // From now on the files ended are held back, in order, until `let_go`
    // adds them all or `take_back` drops them all: an input's files go in
    // only once it has ended well. Called by the thread that runs the rules
    // while the writer is done.
    virtual void hold_back() = 0;
    // Throws RunError.
    virtual void let_go() = 0;
    // The files held back are dropped, and their names may be given again.
    // Throws RunError.
    virtual void take_back() = 0;
};

}  // namespace cifsplit

#pragma once
// A look at each file the writer finishes, before its descriptor is closed.

#include <string_view>

namespace cifsplit {

class FileCheck {
public:
    virtual ~FileCheck() = default;
    // `fd` is open for reading and writing, and holds all of the file;
    // `shown_name` is its name in reports. Called by the thread that writes
    // the files; must not throw.
    virtual void check(int fd, std::string_view shown_name) noexcept = 0;
};

}  // namespace cifsplit

#pragma once
// The ways a run ends early. Each carries the one line that goes to standard error.

#include <stdexcept>
#include <string>
#include <string_view>

namespace cifsplit {

class RunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "cannot <what> '<file>': <system reason>"
RunError io_error(std::string_view what, std::string_view file, int err);

// A block's publication header grew past the buffer; the message is already printed.
class HeaderOverflow : public std::exception {
public:
    const char* what() const noexcept override { return "header overflow"; }
};

}  // namespace cifsplit

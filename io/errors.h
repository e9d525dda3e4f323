#pragma once
// The errors that end a run. Each carries the one line that goes to standard error.

#include <cstdio>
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

// "cifsplit: <message>" and a line end.
void report(std::FILE* errors, std::string_view message);

}  // namespace cifsplit

#pragma once
// The errors that end a run, and the program's own texts on its standard
// output and error. Each error carries the one line that goes to standard error.

#include <cstdio>
#include <initializer_list>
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

inline constexpr std::string_view standard_output_report = "standard output";
inline constexpr std::string_view standard_error_report = "standard error";

// Writes the pieces whole to `stream`, unbuffered. A write that a signal
// interrupts is tried again, unless the signal asked the run to stop; once
// one has, only what can be written without waiting is (a pipe that nobody
// reads must not keep the run from ending). Returns 0, or the errno of the
// failure (EINTR when a noted interrupt stopped it). Allocates nothing, so it
// also serves when memory has run out.
int put(std::FILE* stream, std::initializer_list<std::string_view> pieces);

// `text` whole on `stream`, whose name (`standard_output_report`...) a failure
// names: a RunError, or Interrupted when an interrupt stopped the write.
void show(std::FILE* stream, std::string_view text, std::string_view name);

// `bytes` whole to the descriptor `fd`, which `name` names in a failure: a
// RunError, or Interrupted when an interrupt stopped the write; `bytes` then
// holds what was not written. An interrupted write is tried again while no
// interrupt is noted; once one is, only what can be written without waiting
// is (a reader that went away must not keep the run from ending).
void write_all(int fd, std::string_view& bytes, std::string_view name);

// "cifsplit: <message>" and a line end. Nothing can report a failure of it.
void report(std::FILE* errors, std::string_view message);

}  // namespace cifsplit

#pragma once
// The errors that end a run, and the program's own texts on its standard
// output and error. Each error carries the one line that goes to standard error.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <sys/uio.h>

namespace cifsplit {

// An error that ends the run: reported once, where the run ends, and the
// exit status that goes with it.
class RunError : public std::runtime_error {
public:
    explicit RunError(const std::string& message, int status = 1) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// An error of one input (it cannot be opened or read, or what it holds
// cannot be split), not of the run: with --keep-going the run goes on with
// the next input.
class InputError : public RunError {
public:
    explicit InputError(const std::string& message) : RunError(message) {}
};

// "cannot <what> '<file>': <system reason>", the file as shown_name shows it.
RunError io_error(std::string_view what, std::string_view file, int err);
// The same for an input.
InputError input_io_error(std::string_view what, std::string_view file, int err);

// A name (of a file, an input, an option) as a report shows it, so that the
// report stays one line: LF, tab and backslash as \n, \t and \\, as the
// tables write them; the other bytes below 0x20 and 0x7F as \x1b; the bytes
// from 0x80 up as they are, so that UTF-8 names stay readable.
std::string shown_name(std::string_view name);
void append_shown_name(std::string& to, std::string_view name);

inline constexpr std::string_view standard_output_report = "standard output";
inline constexpr std::string_view standard_error_report = "standard error";

// The pieces of one put, written in one system call: at most four.
inline constexpr std::size_t most_pieces = 4;
// put's work, for a count that put has held to most_pieces.
int put_pieces(int fd, const std::string_view* pieces, std::size_t count);

// Writes the pieces whole to the descriptor `fd` (standard output or error, or
// a file in tests), unbuffered: no stdio, whose functions would be more
// library symbols for the loader to bind at every start. A write that a signal
// interrupts is tried again, unless the signal asked the run to stop; once
// one has, only what can be written without waiting is (a pipe that nobody
// reads must not keep the run from ending). Returns 0, or the errno of the
// failure (EINTR when a noted interrupt stopped it). Allocates nothing, so it
// also serves when memory has run out.
template <std::size_t count>
int put(int fd, const std::string_view (&pieces)[count])
{
    static_assert(count <= most_pieces);
    return put_pieces(fd, pieces, count);
}

// `text` whole on `fd`, whose name (`standard_output_report`...) a failure
// names: a RunError, or Interrupted when an interrupt stopped the write.
void show(int fd, std::string_view text, std::string_view name);

// `bytes` whole to the descriptor `fd`, which `name` names in a failure: a
// RunError, or Interrupted when an interrupt stopped the write; `bytes` then
// holds what was not written. An interrupted write is tried again while no
// interrupt is noted; once one is, only what can be written without waiting
// is (a reader that went away must not keep the run from ending).
void write_all(int fd, std::string_view& bytes, std::string_view name);

// `size` bytes to `fd` at `offset`, or at its own position for -1 as write
// does; returns what pwrite would. Every write of the program is pwritev2's,
// so that the loader binds one function for them, not three.
inline ssize_t write_bytes(int fd, const void* bytes, std::size_t size, off_t offset = -1)
{
    const iovec part{const_cast<void*>(bytes), size};
    return ::pwritev2(fd, &part, 1, offset, 0);
}

// "cifsplit: <message>" and a line end. Nothing can report a failure of it.
void report(int errors, std::string_view message);

}  // namespace cifsplit

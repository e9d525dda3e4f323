#pragma once
// Inputs named in a list (--files-from, --files0-from), for folders too large
// for a command line.

#include <cstddef>
#include <string>
#include <vector>

namespace cifsplit {

struct InputList {
    std::string path;  // "-" for standard input
    char separator;    // '\n', or '\0' as find -print0 writes
};

// A list holds at most this many bytes: a list of a million paths of 60
// bytes each fits.
inline constexpr std::size_t largest_input_list = std::size_t{64} << 20;

// The paths of the list, in its order. Of a list of lines, a CR before the
// LF is dropped and empty lines are skipped; in a NUL-separated list an empty
// entry is an error that names its place. A path "-" is a file of that name,
// not standard input: it comes back as "./-". Throws RunError.
std::vector<std::string> read_input_list(const InputList& list);

}  // namespace cifsplit

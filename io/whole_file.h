#pragma once
// A small file read whole: an insert file, a list of inputs.

#include <cstddef>
#include <optional>
#include <string>

namespace cifsplit {

// The bytes read from `fd` up to its end, or nullopt once they would pass
// `limit`; `name` is for the report of a failed read (RunError).
std::optional<std::string> read_whole(int fd, const std::string& name, std::size_t limit);

}  // namespace cifsplit

#include "front/input_list.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "front/run.h"
#include "io/errors.h"
#include "io/whole_file.h"

namespace cifsplit {

namespace {

std::string option_of(const InputList& list) { return list_option(list.separator); }

std::string shown_list(const InputList& list)
{
    return list.path == standard_input_name ? std::string(standard_input_report) : shown_name(list.path);
}

std::string whole_list(const InputList& list)
{
    const bool standard = list.path == standard_input_name;
    // A list may be a FIFO, whose open waits for a writer.
    const int fd = standard ? STDIN_FILENO : open_input(list.path);
    const auto done = [&] {
        if (!standard)
            ::close(fd);
    };
    std::optional<std::string> bytes;
    try {
        bytes = read_whole(fd, standard ? std::string(standard_input_report) : list.path, largest_input_list);
    } catch (...) {
        done();
        throw;
    }
    done();
    if (!bytes)
        throw RunError("the list of inputs '" + shown_list(list) + "' is larger than 64 MiB");
    return *bytes;
}

}  // namespace

void read_input_list(const InputList& list, InputNames& names)
{
    const std::string bytes = whole_list(list);
    names.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), list.separator)) + 1,
                  bytes.size() + 1);
    std::size_t entry = 0;
    for (std::string_view rest = bytes; !rest.empty();) {
        const std::size_t end = rest.find(list.separator);
        std::string_view path = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        ++entry;
        if (list.separator == '\n' && path.ends_with('\r'))
            path.remove_suffix(1);
        if (path.empty()) {
            if (list.separator == '\n')
                continue;
            throw RunError(option_of(list) + ": entry " + std::to_string(entry) + " of '" + shown_list(list) +
                           "' is an empty name");
        }
        // The system would open the name before it.
        if (path.find('\0') != std::string_view::npos)
            throw RunError(option_of(list) + ": entry " + std::to_string(entry) + " of '" + shown_list(list) +
                           "' holds a NUL byte");
        names.add(path == standard_input_name ? "./-" : path);
    }
}

}  // namespace cifsplit

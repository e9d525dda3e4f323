#include "front/input_list.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <utility>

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
    return std::move(*bytes);
}

}  // namespace

void InputNames::make_room(std::size_t more) const
{
    if (more > std::numeric_limits<std::uint32_t>::max() - bytes_.size())
        throw RunError("the names of the inputs pass 4 GiB");
}

void InputNames::add_packed(std::string&& packed, std::size_t count)
{
    make_room(packed.size());
    starts_.reserve(starts_.size() + count);
    const std::size_t first = bytes_.size();
    if (bytes_.empty())
        bytes_ = std::move(packed);
    else
        bytes_.append(packed);
    for (std::size_t at = first; at < bytes_.size(); at += std::strlen(bytes_.data() + at) + 1)
        starts_.push_back(static_cast<std::uint32_t>(at));
}

void read_input_list(const InputList& list, InputNames& names)
{
    // The entries are packed where they stand, each ended by a NUL: the list
    // is held once, and no copy of it is made but for a path "-".
    std::string text = whole_list(list);
    std::size_t packed = 0;  // the end of the packed entries: never past where the next is read
    std::size_t count = 0;
    bool dash = false;
    std::size_t entry = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t found = text.find(list.separator, at);
        const std::size_t end = found == std::string::npos ? text.size() : found;
        std::string_view path(text.data() + at, end - at);
        at = end + 1;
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
        dash = dash || path == standard_input_name;
        std::memmove(text.data() + packed, path.data(), path.size());
        packed += path.size();
        // The last entry may end the list without a separator: its NUL is the one byte more.
        if (packed == text.size())
            text.push_back('\0');
        else
            text[packed] = '\0';
        ++packed;
        ++count;
    }
    text.resize(packed);
    if (dash) {
        // A path "-" is a file of that name: "./-", two bytes longer.
        std::string spelled;
        spelled.reserve(text.size() + 2 * count);
        for (std::size_t at = 0; at < text.size();) {
            const std::string_view path(text.data() + at);
            spelled.append(path == standard_input_name ? std::string_view("./-") : path);
            spelled.push_back('\0');
            at += path.size() + 1;
        }
        text = std::move(spelled);
    }
    names.add_packed(std::move(text), count);
}

}  // namespace cifsplit

#include "io/whole_file.h"

#include <cerrno>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

#include "io/errors.h"

namespace cifsplit {

std::optional<std::string> read_whole(int fd, const std::string& name, std::size_t limit)
{
    std::string bytes;
    // Room for a regular file whole, and the byte that would tell it grew:
    // read in place, it is held once, never copied as a growing string is.
    if (struct stat file {}; ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_size >= 0 &&
                             static_cast<std::uint64_t>(file.st_size) <= limit)
        bytes.reserve(static_cast<std::size_t>(file.st_size) + 1);
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0)
            return bytes;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw io_error("read", name, errno);
        }
        if (bytes.size() + static_cast<std::size_t>(got) > limit)
            return std::nullopt;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace cifsplit

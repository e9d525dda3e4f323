#include "io/whole_file.h"

#include <cerrno>
#include <unistd.h>

#include "io/errors.h"

namespace cifsplit {

std::optional<std::string> read_whole(int fd, const std::string& name, std::size_t limit)
{
    std::string bytes;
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

#include "io/errors.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include "io/interrupt.h"

namespace cifsplit {

RunError io_error(std::string_view what, std::string_view file, int err)
{
    std::string message = "cannot ";
    message += what;
    message += " '";
    append_shown_name(message, file);
    message += "': ";
    message += std::strerror(err);
    return RunError(message);
}

void append_shown_name(std::string& to, std::string_view name)
{
    constexpr char hex_digits[] = "0123456789abcdef";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            to += "\\n";
        } else if (c == '\t') {
            to += "\\t";
        } else if (c == '\\') {
            to += "\\\\";
        } else if (byte < 0x20 || byte == 0x7f) {
            const char escaped[] = {'\\', 'x', hex_digits[byte >> 4], hex_digits[byte & 0xf]};
            to.append(escaped, sizeof escaped);
        } else {
            to += c;
        }
    }
}

std::string shown_name(std::string_view name)
{
    std::string shown;
    append_shown_name(shown, name);
    return shown;
}

int put_pieces(std::FILE* stream, const std::string_view* pieces, std::size_t count)
{
    const int fd = ::fileno(stream);
    if (fd < 0) {
        // A stream in memory (tests): no descriptor, no signals.
        errno = 0;
        for (std::size_t i = 0; i < count; ++i)
            std::fwrite(pieces[i].data(), 1, pieces[i].size(), stream);
        return std::fflush(stream) == 0 && !std::ferror(stream) ? 0 : (errno != 0 ? errno : EIO);
    }
    // Written past stdio: its buffer drops what an interrupted write did not
    // take, and a retry here must not lose a byte.
    iovec parts[most_pieces];
    for (std::size_t i = 0; i < count; ++i)
        parts[i] = {const_cast<char*>(pieces[i].data()), pieces[i].size()};
    for (std::size_t first = 0; first < count;) {
        const ssize_t written = ::writev(fd, parts + first, static_cast<int>(count - first));
        if (written < 0) {
            if (errno == EINTR && !noted_interrupt())
                continue;
            return errno;
        }
        auto left = static_cast<std::size_t>(written);
        while (first < count && left >= parts[first].iov_len)
            left -= parts[first++].iov_len;
        if (left > 0) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    return 0;
}

void show(std::FILE* stream, std::string_view text, std::string_view name)
{
    if (const int err = put(stream, {text})) {
        if (err == EINTR)
            throw Interrupted(noted_interrupt());
        throw io_error("write", name, err);
    }
}

void write_all(int fd, std::string_view& bytes, std::string_view name)
{
    while (!bytes.empty()) {
        std::size_t size = bytes.size();
        if (const int signal = noted_interrupt()) {
            // A pipe with room for PIPE_BUF bytes takes that many without waiting.
            pollfd room{fd, POLLOUT, 0};
            if (::poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0)
                throw Interrupted(signal);
            size = std::min<std::size_t>(size, PIPE_BUF);
        }
        const ssize_t written = ::write(fd, bytes.data(), size);
        if (written < 0) {
            if (errno != EINTR)
                throw io_error("write", name, errno);
            if (const int signal = noted_interrupt())
                throw Interrupted(signal);
            continue;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void report(std::FILE* errors, std::string_view message)
{
    put(errors, {"cifsplit: ", message, "\n"});
}

}  // namespace cifsplit

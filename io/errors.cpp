#include "io/errors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "io/interrupt.h"

namespace cifsplit {

namespace {

// Either form of strerror_r: the GNU one returns its text, the POSIX one
// fills the buffer. Unlike strerror, safe in the writer's thread.
[[maybe_unused]] const char* error_text(int result, const char* buffer)
{
    return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* error_text(const char* result, const char*) { return result; }

// Whether a write to `fd` can wait on a reader: a pipe, a socket, a terminal,
// but not a file. Asked once for each standard descriptor, which the run
// never points elsewhere.
bool may_wait(int fd)
{
    static std::atomic<signed char> known[3] = {-1, -1, -1};
    const auto ask = [fd] {
        struct stat found {};
        return ::fstat(fd, &found) != 0 || !(S_ISREG(found.st_mode) || S_ISBLK(found.st_mode));
    };
    if (fd < 0 || fd > 2)
        return ask();
    signed char answer = known[fd].load(std::memory_order_relaxed);
    if (answer < 0) {
        answer = ask() ? 1 : 0;
        known[fd].store(answer, std::memory_order_relaxed);
    }
    return answer == 1;
}

// Whether a write to `fd` may be asked not to wait (RWF_NOWAIT): a pipe or
// a socket may, a terminal may not, nor a pipe on a kernel without it. Learnt
// at the first refusal for each standard descriptor; another is asked each time.
std::atomic<bool> refuses_nowait[3] = {false, false, false};

bool may_ask_not_to_wait(int fd)
{
    return fd < 0 || fd > 2 || !refuses_nowait[fd].load(std::memory_order_relaxed);
}

void note_refused_nowait(int fd)
{
    if (fd >= 0 && fd <= 2)
        refuses_nowait[fd].store(true, std::memory_order_relaxed);
}

// Every write here is pwritev2's, with no flags where writev would serve
// (offset -1: the descriptor's own), so that the loader binds one function.
// Writes some of the `count` parts, and returns how many bytes went, or -1
// with errno (EINTR when a noted interrupt stopped it). A write to a file
// goes whole. Where a write can wait on a reader, it is tried first without
// waiting, all of it, and the wait for room comes only when there is none,
// as a watched signal ends the wait. Where a write cannot be asked not to
// wait, it waits for room first and then writes at most PIPE_BUF bytes,
// which a pipe with room takes without waiting. Either way, once an
// interrupt is noted no write waits, and a line that fits in PIPE_BUF goes
// whole or not at all.
ssize_t write_some(int fd, const iovec* parts, std::size_t count)
{
    if (!may_wait(fd)) {
        for (;;) {
            const ssize_t written = ::pwritev2(fd, parts, static_cast<int>(count), -1, 0);
            if (written >= 0 || errno != EINTR || noted_interrupt())
                return written;
        }
    }
    while (may_ask_not_to_wait(fd)) {
        const ssize_t written = ::pwritev2(fd, parts, static_cast<int>(count), -1, RWF_NOWAIT);
        if (written >= 0)
            return written;
        if (errno == EAGAIN) {
            if (!wait_for_room(fd)) {
                errno = EINTR;
                return -1;
            }
        } else if (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS) {
            note_refused_nowait(fd);
            break;
        } else if (errno != EINTR || noted_interrupt()) {
            return -1;
        }
    }
    iovec some[most_pieces];
    std::size_t taken = 0;
    for (std::size_t room = PIPE_BUF; taken < count && taken < most_pieces && room > 0; ++taken) {
        some[taken] = parts[taken];
        some[taken].iov_len = std::min(some[taken].iov_len, room);
        room -= some[taken].iov_len;
    }
    for (;;) {
        if (!wait_for_room(fd)) {
            errno = EINTR;
            return -1;
        }
        const ssize_t written = ::pwritev2(fd, some, static_cast<int>(taken), -1, 0);
        if (written >= 0 || errno != EINTR || noted_interrupt())
            return written;
    }
}

}  // namespace

RunError io_error(std::string_view what, std::string_view file, int err)
{
    char reason[256];
    std::string message = "cannot ";
    message += what;
    message += " '";
    append_shown_name(message, file);
    message += "': ";
    message += error_text(strerror_r(err, reason, sizeof reason), reason);
    return RunError(message);
}

InputError input_io_error(std::string_view what, std::string_view file, int err)
{
    return InputError(io_error(what, file, err).what());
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

int put_pieces(int fd, const std::string_view* pieces, std::size_t count)
{
    // No stdio: its buffer drops what an interrupted write did not take, and
    // a retry here must not lose a byte.
    iovec parts[most_pieces];
    for (std::size_t i = 0; i < count; ++i)
        parts[i] = {const_cast<char*>(pieces[i].data()), pieces[i].size()};
    for (std::size_t first = 0; first < count;) {
        const ssize_t written = write_some(fd, parts + first, count - first);
        if (written < 0)
            return errno;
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

void show(int fd, std::string_view text, std::string_view name)
{
    if (const int err = put(fd, {text})) {
        if (err == EINTR)
            throw Interrupted(noted_interrupt());
        throw io_error("write", name, err);
    }
}

void write_all(int fd, std::string_view& bytes, std::string_view name)
{
    while (!bytes.empty()) {
        const iovec part{const_cast<char*>(bytes.data()), bytes.size()};
        const ssize_t written = write_some(fd, &part, 1);
        if (written < 0) {
            if (errno == EINTR)
                throw Interrupted(noted_interrupt());
            throw io_error("write", name, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void report(int errors, std::string_view message)
{
    put(errors, {"cifsplit: ", message, "\n"});
}

}  // namespace cifsplit

// Makes closing one file fail, as a network file system reports a write it
// could not make only at the close; loaded with LD_PRELOAD.
// CIFSPLIT_FAIL_CLOSE=NAME: closing a descriptor of a file whose last name is
// NAME closes it and then fails with EIO; *NAME: whose last name ends in NAME
// (an output is closed under its hidden name, whose start holds the pid).

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char* failing_name = nullptr;

[[gnu::constructor]] void read_setting() { failing_name = std::getenv("CIFSPLIT_FAIL_CLOSE"); }

bool fails(int fd)
{
    if (!failing_name)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    if (failing_name[0] == '*') {
        const std::size_t size = std::strlen(name), end = std::strlen(failing_name + 1);
        return size >= end && std::strcmp(name + size - end, failing_name + 1) == 0;
    }
    return std::strcmp(name, failing_name) == 0;
}

}  // namespace

extern "C" int close(int fd)
{
    const bool fail = fails(fd);
    // Linux frees the descriptor whatever close reports.
    const long closed = ::syscall(SYS_close, fd);
    if (closed == 0 && fail) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(closed);
}

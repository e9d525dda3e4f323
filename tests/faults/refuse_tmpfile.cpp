// Makes the file system seem to have no unnamed files, loaded with
// LD_PRELOAD: openat with O_TMPFILE fails with EOPNOTSUPP.

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

namespace {

int open_at(const char* symbol, int folder, const char* path, int flags, mode_t mode)
{
    // O_TMPFILE shares a bit with O_DIRECTORY, so the whole mask is compared; a plain & would also
    // refuse ordinary opens of folders.
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    using Open = int (*)(int, const char*, int, ...);
    // Looked up on each call, since the two callers pass different symbols and a static would keep
    // whichever came first.
    const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, symbol));
    return real(folder, path, flags, mode);
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    // The caller passes a mode only with these flags; reading one that was not passed is
    // undefined.
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return open_at("openat", folder, path, flags, mode);
}

extern "C" int openat64(int folder, const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return open_at("openat64", folder, path, flags, mode);
}

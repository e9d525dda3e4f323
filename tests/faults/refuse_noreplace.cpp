// Makes the file system seem to refuse a rename that never replaces, loaded
// with LD_PRELOAD: renameat2 with RENAME_NOREPLACE fails with EINVAL, as on
// file systems without the flag. CIFSPLIT_REFUSE_LINK=1 makes linkat fail
// with EPERM too, as where there are no hard links.

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned int flags)
{
    if (flags & RENAME_NOREPLACE) {
        errno = EINVAL;
        return -1;
    }
    using Rename = int (*)(int, const char*, int, const char*, unsigned int);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
    return real(from_folder, from, to_folder, to, flags);
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags)
{
    if (const char* refuse = std::getenv("CIFSPLIT_REFUSE_LINK"); refuse && *refuse == '1') {
        errno = EPERM;
        return -1;
    }
    using Link = int (*)(int, const char*, int, const char*, int);
    static const auto real = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "linkat"));
    return real(from_folder, from, to_folder, to, flags);
}

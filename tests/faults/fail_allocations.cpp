// Makes the program's allocations fail on purpose, loaded with LD_PRELOAD.
// CIFSPLIT_FAIL_ALLOCATIONS="MIN MAX" fails every allocation of MIN to MAX
// bytes; "threads" fails every allocation outside the first thread.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* old, std::size_t size);
}

namespace {

std::size_t lowest = SIZE_MAX;
std::size_t highest = 0;
bool other_threads = false;

// Before main: until then every allocation goes through.
[[gnu::constructor]] void read_setting()
{
    const char* setting = std::getenv("CIFSPLIT_FAIL_ALLOCATIONS");
    if (!setting)
        return;
    if (std::strcmp(setting, "threads") == 0)
        other_threads = true;
    else if (std::sscanf(setting, "%zu %zu", &lowest, &highest) != 2)
        lowest = SIZE_MAX;
}

bool fails(std::size_t size)
{
    if (other_threads)
        return gettid() != getpid();
    return size >= lowest && size <= highest;
}

}  // namespace

extern "C" void* malloc(std::size_t size)
{
    if (fails(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    if (size != 0 && fails(count * size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* old, std::size_t size)
{
    if (fails(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(old, size);
}

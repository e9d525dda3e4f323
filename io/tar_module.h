#pragma once
// The tar writer behind --tar, in a module of its own that is loaded only
// when a run asks for it: libarchive, linked into the program, would lengthen
// every run's start-up.

#include <cstddef>
#include <cstdint>

namespace cifsplit {

// Where the archive's bytes go, as the archive writes them: returns 0, or
// -1 when they cannot go (the caller keeps why). Throws nothing.
using TarPut = int (*)(void* context, const void* bytes, std::size_t size) noexcept;

struct TarWriter;

// The writer's functions. Each returns 0, or -1 with the reason in `error`;
// none throws.
struct TarFunctions {
    // A POSIX archive (pax, with extended headers only where ustar cannot
    // hold a field), unblocked: each header, each piece of data and each
    // padding goes to `put` as it is written. Null for want of memory.
    TarWriter* (*open)(TarPut put, void* context) noexcept;
    // A regular file of `size` bytes, owned by 0 with no owner names; its
    // bytes follow by `data`, `size` in all, then `end_member`.
    int (*begin_member)(TarWriter* writer, const char* name, std::uint64_t size, unsigned mode,
                        std::int64_t time) noexcept;
    int (*data)(TarWriter* writer, const void* bytes, std::size_t size) noexcept;
    // Writes the member's padding.
    int (*end_member)(TarWriter* writer) noexcept;
    // Writes the end of the archive.
    int (*finish)(TarWriter* writer) noexcept;
    // Why the last call failed.
    const char* (*error)(TarWriter* writer) noexcept;
    void (*free)(TarWriter* writer) noexcept;
};

// The module's one function, found by this name.
inline constexpr const char* archive_writer_function = "cifsplit_archive_writer";
using ArchiveWriter = const TarFunctions* (*)() noexcept;

// The module's file name, looked for as the reader of --check is.
inline constexpr const char* archive_module_file = "cifsplit-archive.so";

}  // namespace cifsplit

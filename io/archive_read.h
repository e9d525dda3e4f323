#pragma once
// Reading a compressed input or an archive, in the module cifsplit-archive.so
// that the program loads only when an input's first bytes ask for it: linked
// into the program, libarchive would lengthen every run's start-up.

#include <cstddef>
#include <cstdint>

namespace cifsplit {

// The program's side of the raw bytes: every read and seek of the input goes
// through the program, which looks for interrupts and waits as for a plain
// input. Neither function throws.
struct ArchiveSource {
    void* context;
    // Points `bytes` at the next raw bytes and returns their count; 0 at the
    // end, -1 on a failure, which the program keeps to report itself.
    std::int64_t (*read)(void* context, const void** bytes);
    // Moves to `offset` from `whence` (SEEK_SET, SEEK_CUR, SEEK_END) and
    // returns the new offset, or -1; null for an input that cannot seek.
    std::int64_t (*seek)(void* context, std::int64_t offset, int whence);
};

// What the next step of a reading found.
enum class ArchiveStep : int {
    member = 0,     // a regular member of an archive, named
    stream = 1,     // the input is a compressed stream, not an archive: one input, unnamed
    end = 2,        // no more members
    failed = 3,     // damaged, or the source failed: see the reading's error
    out_of_memory = 4,
};

struct ArchiveReading;

// The module's functions. No exception leaves any of them.
struct ArchiveReader {
    // Starts reading `source`, which must outlive the reading; null for want
    // of memory. Nothing is read yet.
    ArchiveReading* (*open)(const ArchiveSource* source);
    // The next input in it; `name`, of a member, holds until the next step.
    ArchiveStep (*next)(ArchiveReading* reading, const char** name);
    // Up to `size` bytes of the current input's text into `into`: their
    // count, 0 at its end, -1 on a failure (damaged, or the source failed),
    // -2 for want of memory.
    std::int64_t (*read)(ArchiveReading* reading, char* into, std::size_t size);
    // Why the last step failed, as the library tells it.
    const char* (*error)(ArchiveReading* reading);
    void (*close)(ArchiveReading* reading);
};

// The module's one function, found by this name: the table of the others.
inline constexpr const char* archive_reader_function = "cifsplit_archive_reader";
using GetArchiveReader = const ArchiveReader* (*)() noexcept;

// The module's file name, looked for where the module of --check is.
inline constexpr const char* archive_reader_file = "cifsplit-archive.so";

}  // namespace cifsplit

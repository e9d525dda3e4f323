// The module's reading half: libarchive over the raw bytes that the program
// reads. Nothing but the C function at the end crosses into the program, and
// no exception leaves it.

#include "io/archive_read.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <new>
#include <type_traits>

struct cifsplit::ArchiveReading {
    archive* library = nullptr;
    const ArchiveSource* source = nullptr;
    bool opened = false;
    bool failed_to_set_up = false;
    bool stream_given = false;
};

namespace {

using cifsplit::ArchiveReading;
using cifsplit::ArchiveSource;
using cifsplit::ArchiveStep;

la_ssize_t read_raw(archive* library, void* context, const void** bytes)
{
    const auto* source = static_cast<const ArchiveSource*>(context);
    const std::int64_t got = source->read(source->context, bytes);
    if (got < 0)
        archive_set_error(library, EIO, "the input could not be read");
    return static_cast<la_ssize_t>(got);
}

la_int64_t seek_raw(archive* library, void* context, la_int64_t offset, int whence)
{
    const auto* source = static_cast<const ArchiveSource*>(context);
    const std::int64_t at = source->seek(source->context, offset, whence);
    if (at < 0)
        archive_set_error(library, EIO, "the input could not be read");
    return at < 0 ? ARCHIVE_FATAL : at;
}

// The compressions and archives the program's first look at an input knows,
// and raw for a compressed stream that holds no archive. Nothing else: no
// other format's code runs over an input.
bool set_up(archive* library, bool seekable)
{
    using Support = int (*)(archive*);
    constexpr Support supports[] = {
        archive_read_support_filter_gzip, archive_read_support_filter_bzip2, archive_read_support_filter_xz,
        archive_read_support_filter_zstd, archive_read_support_format_tar,   archive_read_support_format_zip,
        archive_read_support_format_raw,
    };
    for (const Support support : supports)
        // A warning means an outside program would decompress: refused too.
        if (support(library) != ARCHIVE_OK)
            return false;
    return archive_read_set_read_callback(library, read_raw) == ARCHIVE_OK &&
           (!seekable || archive_read_set_seek_callback(library, seek_raw) == ARCHIVE_OK);
}

ArchiveReading* open_reading(const ArchiveSource* source)
{
    auto* reading = new (std::nothrow) ArchiveReading;
    if (!reading)
        return nullptr;
    reading->source = source;
    reading->library = archive_read_new();
    if (!reading->library) {
        delete reading;
        return nullptr;
    }
    archive_read_set_callback_data(reading->library, const_cast<ArchiveSource*>(source));
    reading->failed_to_set_up = !set_up(reading->library, source->seek != nullptr);
    return reading;
}

bool is_out_of_memory(archive* library)
{
    return archive_errno(library) == ENOMEM;
}

ArchiveStep next_input(ArchiveReading* reading, const char** name)
{
    archive* const library = reading->library;
    if (reading->failed_to_set_up)
        return ArchiveStep::failed;
    if (!reading->opened) {
        if (archive_read_open1(library) != ARCHIVE_OK)
            return is_out_of_memory(library) ? ArchiveStep::out_of_memory : ArchiveStep::failed;
        reading->opened = true;
    }
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(library, &entry);
        if (status == ARCHIVE_EOF)
            return ArchiveStep::end;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return is_out_of_memory(library) ? ArchiveStep::out_of_memory : ArchiveStep::failed;
        if (archive_format(library) == ARCHIVE_FORMAT_RAW) {
            if (reading->stream_given)
                return ArchiveStep::end;
            reading->stream_given = true;
            return ArchiveStep::stream;
        }
        // Regular members only: a hard link of a tar names another member
        // and holds no text of its own.
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry))
            continue;
        const char* path = archive_entry_pathname(entry);
        *name = path ? path : "";
        return ArchiveStep::member;
    }
}

std::int64_t read_text(ArchiveReading* reading, char* into, std::size_t size)
{
    const la_ssize_t got = archive_read_data(reading->library, into, size);
    if (got < 0)
        return is_out_of_memory(reading->library) ? -2 : -1;
    return static_cast<std::int64_t>(got);
}

const char* error_of(ArchiveReading* reading)
{
    if (reading->failed_to_set_up)
        return "the archive library lacks a decompressor";
    const char* why = archive_error_string(reading->library);
    return why ? why : "the archive library gave no reason";
}

void close_reading(ArchiveReading* reading)
{
    archive_read_free(reading->library);
    delete reading;
}

constexpr cifsplit::ArchiveReader reader = {open_reading, next_input, read_text, error_of, close_reading};

}  // namespace

extern "C" [[gnu::visibility("default")]] const cifsplit::ArchiveReader* cifsplit_archive_reader() noexcept
{
    return &reader;
}

// The declaration the program looks the function up by.
static_assert(std::is_same_v<decltype(&cifsplit_archive_reader), cifsplit::GetArchiveReader>);

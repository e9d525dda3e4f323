// The module's reading half: libarchive over the raw bytes that the program
// reads. Nothing but the C function at the end crosses into the program, and
// no exception leaves it.

#include "io/archive_read.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <zlib.h>

namespace {

// libarchive's own gzip reader checks neither a member's CRC nor its length,
// so a damaged stream could pass for text: gzip is inflated here, by zlib,
// which checks both, and the library reads what comes out.
struct Inflating {
    z_stream zlib{};
    bool ready = false;
    bool in_member = false;
    bool raw_ended = false;
    static constexpr std::size_t out_size = 64 * 1024;
    unsigned char out[out_size];
};

}  // namespace

struct cifsplit::ArchiveReading {
    archive* library = nullptr;
    const ArchiveSource* source = nullptr;
    bool opened = false;
    bool failed_to_set_up = false;
    bool stream_given = false;
    // The first raw bytes, read to tell gzip, not yet handed on.
    const void* pending = nullptr;
    std::int64_t pending_size = 0;
    Inflating* gzip = nullptr;  // when the input is gzip
    // What is left of the library's last block of text, after a hole of
    // `hole` zero bytes; `offset`: the input's bytes handed over.
    const char* block = nullptr;
    std::size_t block_size = 0;
    std::uint64_t hole = 0;
    la_int64_t offset = 0;
};

namespace {

using cifsplit::ArchiveReading;
using cifsplit::ArchiveSource;
using cifsplit::ArchiveStep;

std::int64_t next_raw(ArchiveReading* reading, const void** bytes)
{
    if (reading->pending_size > 0) {
        *bytes = reading->pending;
        return std::exchange(reading->pending_size, 0);
    }
    return reading->source->read(reading->source->context, bytes);
}

la_ssize_t read_raw(archive* library, void* context, const void** bytes)
{
    const std::int64_t got = next_raw(static_cast<ArchiveReading*>(context), bytes);
    if (got < 0)
        archive_set_error(library, EIO, "the input could not be read");
    return static_cast<la_ssize_t>(got);
}

la_int64_t seek_raw(archive* library, void* context, la_int64_t offset, int whence)
{
    auto* reading = static_cast<ArchiveReading*>(context);
    reading->pending_size = 0;
    const std::int64_t at = reading->source->seek(reading->source->context, offset, whence);
    if (at < 0)
        archive_set_error(library, EIO, "the input could not be read");
    return at < 0 ? ARCHIVE_FATAL : at;
}

// The next inflated bytes of a gzip input: its members one after another,
// until the input ends or what follows a member is not another (gzip itself
// ignores such trailing bytes).
la_ssize_t read_inflated(archive* library, void* context, const void** bytes)
{
    auto* reading = static_cast<ArchiveReading*>(context);
    Inflating& gzip = *reading->gzip;
    z_stream& zlib = gzip.zlib;
    zlib.next_out = gzip.out;
    zlib.avail_out = Inflating::out_size;
    while (zlib.avail_out == Inflating::out_size) {
        if (zlib.avail_in == 0) {
            if (gzip.raw_ended) {
                if (!gzip.in_member)
                    break;
                archive_set_error(library, EILSEQ, "truncated gzip input");
                return -1;
            }
            const void* raw = nullptr;
            const std::int64_t got = next_raw(reading, &raw);
            if (got < 0) {
                archive_set_error(library, EIO, "the input could not be read");
                return -1;
            }
            gzip.raw_ended = got == 0;
            zlib.next_in = static_cast<Bytef*>(const_cast<void*>(raw));
            zlib.avail_in = static_cast<uInt>(got);
            continue;
        }
        if (!gzip.in_member) {
            if (*zlib.next_in != 0x1f) {
                zlib.avail_in = 0;
                gzip.raw_ended = true;
                break;
            }
            if (inflateReset(&zlib) != Z_OK) {
                archive_set_error(library, EILSEQ, "damaged gzip stream");
                return -1;
            }
            gzip.in_member = true;
        }
        const int status = inflate(&zlib, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            gzip.in_member = false;
        } else if (status == Z_MEM_ERROR) {
            archive_set_error(library, ENOMEM, "out of memory");
            return -1;
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            archive_set_error(library, EILSEQ, "damaged gzip stream: %s",
                              zlib.msg ? zlib.msg : "invalid data");
            return -1;
        }
    }
    *bytes = gzip.out;
    return static_cast<la_ssize_t>(Inflating::out_size - zlib.avail_out);
}

// The compressions and archives the program's first look at an input knows,
// and raw for a compressed stream that holds no archive. Nothing else: no
// other format's code runs over an input. gzip is inflated before, and what
// it holds is not decompressed again.
bool set_up(ArchiveReading* reading)
{
    archive* const library = reading->library;
    using Support = int (*)(archive*);
    constexpr Support filters[] = {archive_read_support_filter_bzip2, archive_read_support_filter_xz,
                                   archive_read_support_filter_zstd};
    constexpr Support formats[] = {archive_read_support_format_tar, archive_read_support_format_zip,
                                   archive_read_support_format_raw};
    // A warning means an outside program would decompress: refused too.
    for (const Support support : formats)
        if (support(library) != ARCHIVE_OK)
            return false;
    if (reading->gzip) {
        // 16 more than the window's bits: a gzip member, its header and its checks.
        if (inflateInit2(&reading->gzip->zlib, 16 + MAX_WBITS) != Z_OK)
            return false;
        reading->gzip->ready = true;
        return archive_read_set_read_callback(library, read_inflated) == ARCHIVE_OK;
    }
    for (const Support support : filters)
        if (support(library) != ARCHIVE_OK)
            return false;
    return archive_read_set_read_callback(library, read_raw) == ARCHIVE_OK &&
           (!reading->source->seek || archive_read_set_seek_callback(library, seek_raw) == ARCHIVE_OK);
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
    archive_read_set_callback_data(reading->library, reading);
    return reading;
}

// Reads the first raw bytes to tell gzip, and opens the library's reading.
ArchiveStep begin(ArchiveReading* reading)
{
    const std::int64_t got = next_raw(reading, &reading->pending);
    if (got < 0)
        return ArchiveStep::failed;
    reading->pending_size = got;
    const auto* first = static_cast<const unsigned char*>(reading->pending);
    if (got >= 2 && first[0] == 0x1f && first[1] == 0x8b) {
        reading->gzip = new (std::nothrow) Inflating;
        if (!reading->gzip)
            return ArchiveStep::out_of_memory;
    }
    if (!set_up(reading)) {
        reading->failed_to_set_up = true;
        return ArchiveStep::failed;
    }
    reading->opened = true;
    return ArchiveStep::member;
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
        if (const ArchiveStep step = begin(reading); step != ArchiveStep::member)
            return step;
        if (archive_read_open1(library) != ARCHIVE_OK)
            return is_out_of_memory(library) ? ArchiveStep::out_of_memory : ArchiveStep::failed;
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
        reading->block_size = 0;
        reading->hole = 0;
        reading->offset = 0;
        const char* path = archive_entry_pathname(entry);
        *name = path ? path : "";
        return ArchiveStep::member;
    }
}

// A block at a time, as the library has it: archive_read_data would wait for
// the rest of `size` (a pipe's next bytes) before handing over what it has.
std::int64_t read_text(ArchiveReading* reading, char* into, std::size_t size)
{
    while (reading->block_size == 0 && reading->hole == 0) {
        const void* block = nullptr;
        std::size_t block_size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reading->library, &block, &block_size, &offset);
        if (status == ARCHIVE_EOF)
            return 0;
        // A warning too, as archive_read_data takes it: a zip member's bad CRC is one.
        if (status != ARCHIVE_OK)
            return is_out_of_memory(reading->library) ? -2 : -1;
        // A sparse member's holes read as zero bytes, as archive_read_data gives them.
        reading->hole = offset > reading->offset ? static_cast<std::uint64_t>(offset - reading->offset) : 0;
        reading->block = static_cast<const char*>(block);
        reading->block_size = block_size;
    }
    std::size_t n = 0;
    if (reading->hole > 0) {
        n = static_cast<std::size_t>(std::min<std::uint64_t>(reading->hole, size));
        std::memset(into, 0, n);
        reading->hole -= n;
    } else {
        n = std::min(reading->block_size, size);
        std::memcpy(into, reading->block, n);
        reading->block += n;
        reading->block_size -= n;
    }
    reading->offset += static_cast<la_int64_t>(n);
    return static_cast<std::int64_t>(n);
}

const char* error_of(ArchiveReading* reading)
{
    if (reading->failed_to_set_up)
        return "the archive library or zlib could not be set up";
    const char* why = archive_error_string(reading->library);
    return why ? why : "the archive library gave no reason";
}

void close_reading(ArchiveReading* reading)
{
    archive_read_free(reading->library);
    if (reading->gzip && reading->gzip->ready)
        inflateEnd(&reading->gzip->zlib);
    delete reading->gzip;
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

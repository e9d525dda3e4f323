// The tar writer of --tar, over libarchive: the module's half that writes.
// Nothing but the C function at the end crosses into the program.

#include <archive.h>
#include <archive_entry.h>
#include <new>
#include <type_traits>

#include "io/tar_module.h"

namespace cifsplit {

struct TarWriter {
    archive* out = nullptr;
    archive_entry* entry = nullptr;
    TarPut put = nullptr;
    void* context = nullptr;
    const char* error = nullptr;  // a failure of this file's own, when not the archive's
};

}  // namespace cifsplit

namespace {

using cifsplit::TarWriter;

la_ssize_t put_bytes(archive*, void* context, const void* bytes, std::size_t size)
{
    auto* writer = static_cast<TarWriter*>(context);
    return writer->put(writer->context, bytes, size) == 0 ? static_cast<la_ssize_t>(size) : -1;
}

// ARCHIVE_WARN is a success: a name the locale cannot turn into UTF-8 goes
// into the archive as its bytes, marked as such.
int result(TarWriter* writer, int status)
{
    writer->error = nullptr;
    return status >= ARCHIVE_WARN ? 0 : -1;
}

void free_writer(TarWriter* writer) noexcept
{
    if (!writer)
        return;
    if (writer->entry)
        archive_entry_free(writer->entry);
    if (writer->out)
        archive_write_free(writer->out);
    delete writer;
}

TarWriter* open_writer(cifsplit::TarPut put, void* context) noexcept
{
    auto* writer = new (std::nothrow) TarWriter;
    if (!writer)
        return nullptr;
    writer->put = put;
    writer->context = context;
    writer->out = archive_write_new();
    writer->entry = archive_entry_new();
    // Unblocked: the program writes each member out whole as it ends, and the
    // end of the archive is its two empty records alone.
    if (!writer->out || !writer->entry || archive_write_set_format_pax_restricted(writer->out) != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(writer->out, 0) != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(writer->out, 1) != ARCHIVE_OK ||
        archive_write_open2(writer->out, writer, nullptr, put_bytes, nullptr, nullptr) != ARCHIVE_OK) {
        free_writer(writer);
        return nullptr;
    }
    return writer;
}

int begin_member(TarWriter* writer, const char* name, std::uint64_t size, unsigned mode, std::int64_t time) noexcept
{
    archive_entry* entry = writer->entry;
    archive_entry_clear(entry);
    archive_entry_copy_pathname(entry, name);
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, static_cast<mode_t>(mode));
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
    archive_entry_set_mtime(entry, static_cast<time_t>(time), 0);
    archive_entry_set_uid(entry, 0);
    archive_entry_set_gid(entry, 0);
    return result(writer, archive_write_header(writer->out, entry));
}

int write_data(TarWriter* writer, const void* bytes, std::size_t size) noexcept
{
    const la_ssize_t written = archive_write_data(writer->out, bytes, size);
    if (written == static_cast<la_ssize_t>(size))
        return result(writer, ARCHIVE_OK);
    result(writer, ARCHIVE_FATAL);
    if (written >= 0)
        writer->error = "a member's data is longer than its header says";
    return -1;
}

int end_member(TarWriter* writer) noexcept { return result(writer, archive_write_finish_entry(writer->out)); }

int finish(TarWriter* writer) noexcept { return result(writer, archive_write_close(writer->out)); }

const char* error_of(TarWriter* writer) noexcept
{
    if (writer->error)
        return writer->error;
    const char* error = archive_error_string(writer->out);
    return error ? error : "the archive writer failed";
}

constexpr cifsplit::TarFunctions functions = {
    open_writer, begin_member, write_data, end_member, finish, error_of, free_writer,
};

}  // namespace

extern "C" [[gnu::visibility("default")]] const cifsplit::TarFunctions* cifsplit_archive_writer() noexcept
{
    return &functions;
}

// The declaration the program looks the function up by.
static_assert(std::is_same_v<decltype(&cifsplit_archive_writer), cifsplit::ArchiveWriter>);

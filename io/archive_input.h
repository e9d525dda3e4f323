#pragma once
// An input that is compressed (gzip, bzip2, xz, zstd) or an archive (tar,
// zip), read through the archive module, which is loaded only for such an
// input. A compressed stream is one input, named as the input is; an archive
// is a sequence of inputs, one for each regular member whose name ends in
// ".cif" (in any case), in the archive's order, each named "archive:member".

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "io/archive_read.h"
#include "io/byte_source.h"
#include "io/line_reader.h"

namespace cifsplit {

// As many of an input's first bytes as tell its kind: tar's mark ends there.
inline constexpr std::size_t kind_mark_size = 262;

// Whether an input's first bytes are those of a compressed stream or an
// archive: told by the bytes alone, never by the input's name.
bool is_packed(std::string_view first_bytes);

class PackedInput final {
public:
    // Reads `fd`, which stays the caller's, named `name`; `first` holds the
    // bytes already read from it, which the reading takes first. Loads the
    // module: a RunError when it cannot be.
    PackedInput(int fd, std::string name, std::string_view first);
    ~PackedInput();
    PackedInput(const PackedInput&) = delete;
    PackedInput& operator=(const PackedInput&) = delete;

    // The next input in it, open; null after the last, and after a failure:
    // the members after a damaged one are not read. A damaged stream or
    // member fails as its reads do, with an InputError that names it; an
    // archive without a ".cif" member is "no data block to split".
    LineReader* next();
    // The input given last, as reports name it (before the first, the
    // input's own name), and its stem for {input}.
    const std::string& shown() const { return shown_; }
    std::string_view stem() const { return stem_; }
    bool is_archive() const { return archive_; }
    // Whether its next member's read may keep the run waiting.
    bool may_wait() const { return may_wait_; }

private:
    class Text;
    static std::int64_t read_raw(void* context, const void** bytes) noexcept;
    static std::int64_t seek_raw(void* context, std::int64_t offset, int whence) noexcept;
    std::int64_t read_raw(const void** bytes);
    // Throws what the reading failed for: the source's own failure, else
    // the damage, in `what` (the input or its member).
    [[noreturn]] void fail(const std::string& what);

    int fd_;
    std::string name_;
    bool may_wait_;
    bool seekable_;
    std::string first_;  // the bytes read before the kind was known
    std::size_t first_taken_ = 0;
    std::int64_t start_ = 0;  // the descriptor's offset of the first byte
    std::int64_t offset_ = 0;  // of the next raw byte handed over
    std::unique_ptr<char[]> buffer_;
    ArchiveSource source_;
    const ArchiveReader* reader_;
    ArchiveReading* reading_ = nullptr;
    std::exception_ptr source_failure_;
    std::unique_ptr<Text> text_;
    std::unique_ptr<LineReader> input_;
    std::string shown_;
    std::string stem_;
    bool archive_ = false;
    bool stream_ = false;
    bool ended_ = false;
    std::uint64_t members_ = 0;  // the ".cif" members given
};

}  // namespace cifsplit

/*
 * Turns a compressed or archived input into one or more texts that are read line by line. The
 * constructor wraps the descriptor in a source whose callbacks feed raw bytes to the archive
 * module; next() steps the module to a stream or a ".cif" member and opens a Text over it, whose
 * reads go through the module and back to those callbacks. A failure in a callback is stored, and
 * fail() throws it once the module has returned. One reader is open at a time: each call of next()
 * destroys the one before.
 */
#include "io/archive_input.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "chain/name_template.h"
#include "io/errors.h"
#include "io/interrupt.h"
#include "io/module.h"

namespace cifsplit {

namespace {

// The first bytes of each kind the module reads.
struct KindMark {
    std::size_t at;
    std::string_view bytes;
};
// The xz mark is split after \xfd because the hex escape would take in the 7, and gives its length
// because a plain literal would end at its zero byte.
constexpr std::array<KindMark, 6> kind_marks = {{
    {0, "\x1f\x8b"},                          // gzip
    {0, "BZh"},                               // bzip2
    {0, std::string_view("\xfd" "7zXZ\0", 6)},  // xz
    {0, "\x28\xb5\x2f\xfd"},                  // zstd
    {257, "ustar"},                           // tar
    {0, "PK\x03\x04"},                        // zip
}};
static_assert(kind_mark_size == 257 + std::string_view("ustar").size());

// The raw bytes are read this much at a time, as a plain input's chunk.
constexpr std::size_t raw_read_size = 64 * 1024;

constexpr std::string_view member_extension = ".cif";

bool is_cif_member(std::string_view name)
{
    // Something must stand before the extension: ".cif" alone has size 4 and is turned down,
    // "a.CIF" passes.
    if (name.size() <= member_extension.size())
        return false;
    const std::string_view end = name.substr(name.size() - member_extension.size());
    return std::equal(end.begin(), end.end(), member_extension.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// Found as --check's reader is; never from a setting of the user's. Loaded
// once, and never closed.
const ArchiveReader* load_archive_reader()
{
    static const ArchiveReader* loaded = nullptr;
    if (loaded)
        return loaded;
    void* function = load_module_function(archive_reader_file, archive_reader_function,
                                          "the reader of compressed inputs");
    loaded = reinterpret_cast<GetArchiveReader>(function)();
    return loaded;
}

}  // namespace

bool is_packed(std::string_view first_bytes)
{
    return std::any_of(kind_marks.begin(), kind_marks.end(), [&](const KindMark& mark) {
        // The size is tested first, since substr throws when its start lies past the end, as 257
        // does in a 10-byte input.
        return first_bytes.size() >= mark.at + mark.bytes.size() &&
               first_bytes.substr(mark.at, mark.bytes.size()) == mark.bytes;
    });
}

// The text of the stream, or of the member being read.
class PackedInput::Text final : public ByteSource {
public:
    explicit Text(PackedInput& owner) : owner_(owner) {}
    std::size_t read(char* into, std::size_t size) override
    {
        const std::int64_t got = owner_.reader_->read(owner_.reading_, into, size);
        // -2 is the module's sign for lack of memory; other negative values mean a failed read,
        // reported under the member's name.
        if (got == -2) {
            owner_.ended_ = true;
            throw std::bad_alloc();
        }
        if (got < 0)
            owner_.fail(owner_.shown_);
        return static_cast<std::size_t>(got);
    }

private:
    PackedInput& owner_;
};

PackedInput::PackedInput(int fd, std::string name, std::string_view first)
    : fd_(fd), name_(std::move(name)), first_(first), buffer_(new char[raw_read_size]),
      reader_(load_archive_reader()), shown_(name_)
{
    struct stat status {};
    const bool regular = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
    may_wait_ = !regular;
    // A regular file is read from its own offsets when the library seeks (a
    // zip's directory lies at its end); the bytes read before are then read again.
    const off_t at = regular ? ::lseek(fd_, 0, SEEK_CUR) : -1;
    // The input's start is found by stepping back over first_: at offset 262 with 262 bytes taken,
    // start_ is 0. An offset of -1 fails this test even when first_ is empty.
    seekable_ = at >= static_cast<off_t>(first_.size());
    if (seekable_)
        start_ = at - static_cast<off_t>(first_.size());
    source_ = {this, &PackedInput::read_raw, seekable_ ? &PackedInput::seek_raw : nullptr};
    reading_ = reader_->open(&source_);
    if (!reading_)
        throw std::bad_alloc();
}

PackedInput::~PackedInput()
{
    // The line reader draws on text_, and text_ on the module's reading, so they are destroyed in
    // that order before the reading is closed.
    input_.reset();
    text_.reset();
    if (reading_)
        reader_->close(reading_);
}

std::int64_t PackedInput::read_raw(void* context, const void** bytes) noexcept
{
    return static_cast<PackedInput*>(context)->read_raw(bytes);
}

// As a plain input is read: interrupts end a wait, and a read error names the input.
std::int64_t PackedInput::read_raw(const void** bytes)
try {
    if (first_taken_ < first_.size()) {
        *bytes = first_.data() + first_taken_;
        const std::size_t n = first_.size() - first_taken_;
        first_taken_ = first_.size();
        offset_ += static_cast<std::int64_t>(n);
        return static_cast<std::int64_t>(n);
    }
    for (;;) {
        stop_if_interrupted();
        // When the wait ends without input, the loop goes back to look for an interrupt before
        // waiting again.
        if (may_wait_ && !wait_for_input(fd_))
            continue;
        const ssize_t got = ::read(fd_, buffer_.get(), raw_read_size);
        if (got >= 0) {
            offset_ += got;
            *bytes = buffer_.get();
            return got;
        }
        if (errno != EINTR)
            throw input_io_error("read", name_, errno);
    }
} catch (...) {
    // Thrown again once the library has returned: no exception crosses it.
    source_failure_ = std::current_exception();
    return -1;
}

std::int64_t PackedInput::seek_raw(void* context, std::int64_t offset, int whence) noexcept
{
    // The module counts from the input's first byte, the descriptor from the file's. With start_
    // 100 and offset_ 50, SEEK_CUR by 10 seeks to 160 and returns 60.
    auto& input = *static_cast<PackedInput*>(context);
    off_t at = -1;
    if (whence == SEEK_END)
        at = ::lseek(input.fd_, static_cast<off_t>(offset), SEEK_END);
    else if (whence == SEEK_SET || whence == SEEK_CUR)
        at = ::lseek(input.fd_, static_cast<off_t>(input.start_ + offset + (whence == SEEK_CUR ? input.offset_ : 0)),
                     SEEK_SET);
    // This catches both a failed lseek (-1) and a place before the input's start, for which errno
    // says nothing, hence EINVAL.
    if (at < input.start_) {
        try {
            input.source_failure_ =
                std::make_exception_ptr(input_io_error("read", input.name_, at < 0 ? errno : EINVAL));
        } catch (...) {
            input.source_failure_ = std::current_exception();
        }
        return -1;
    }
    // Without this, the next read could hand over first_ instead of the bytes at the new place.
    input.first_taken_ = input.first_.size();
    input.offset_ = at - input.start_;
    return input.offset_;
}

void PackedInput::fail(const std::string& what)
{
    ended_ = true;
    // The stored failure goes first: the module knows only that its source failed, not why.
    if (source_failure_)
        std::rethrow_exception(std::exchange(source_failure_, nullptr));
    throw InputError("cannot read '" + shown_name(what) + "': " + shown_name(reader_->error(reading_)));
}

LineReader* PackedInput::next()
{
    input_.reset();
    text_.reset();
    if (ended_)
        return nullptr;
    for (;;) {
        const char* member = nullptr;
        switch (reader_->next(reading_, &member)) {
        case ArchiveStep::stream:
            stream_ = true;
            stem_ = input_stem(name_);
            break;
        case ArchiveStep::member:
            archive_ = true;
            // A skipped member leaves shown_ and members_ as they were.
            if (!is_cif_member(member))
                continue;
            ++members_;
            shown_ = name_ + ':' + member;
            stem_ = input_stem(member);
            break;
        case ArchiveStep::end:
            ended_ = true;
            // An archive without a ".cif" member, or a stream of nothing.
            if (members_ == 0 && !stream_)
                throw InputError("no data block to split in '" + shown_name(name_) + "'");
            return nullptr;
        case ArchiveStep::out_of_memory:
            ended_ = true;
            throw std::bad_alloc();
        case ArchiveStep::failed:
        default:
            fail(name_);
        }
        text_ = std::make_unique<Text>(*this);
        input_ = std::make_unique<LineReader>(*text_, shown_);
        return input_.get();
    }
}

}  // namespace cifsplit

#include "io/journal.h"
#include "io/table_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "io/errors.h"
#include "io/interrupt.h"

namespace cifsplit {

namespace {

// The letter after the backslash for a byte that is escaped, else 0.
constexpr char escape_letter(char c)
{
    switch (c) {
    case '\t':
        return 't';
    case '\r':
        return 'r';
    case '\n':
        return 'n';
    case '\\':
        return '\\';
    default:
        return 0;
    }
}

[[gnu::always_inline]] inline char* put_escaped(char* to, char c)
{
    to[0] = '\\';
    to[1] = escape_letter(c);
    return to + 2;
}

#if defined(__SSE2__)
// Bit i set where byte i of `bytes` is escaped.
[[gnu::always_inline]] inline unsigned escaped_bytes(__m128i bytes)
{
    const __m128i tab = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'));
    const __m128i cr = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'));
    const __m128i lf = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
    const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(tab, cr), _mm_or_si128(lf, backslash))));
}

[[gnu::always_inline]] inline __m128i load16(const char* from)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}

[[gnu::always_inline]] inline void store16(char* to, __m128i bytes)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
}

[[gnu::always_inline]] inline __m128i load4(const char* from)
{
    std::int32_t word;
    std::memcpy(&word, from, sizeof word);
    return _mm_cvtsi32_si128(word);
}

[[gnu::always_inline]] inline void store4(char* to, __m128i bytes)
{
    const std::int32_t word = _mm_cvtsi128_si32(bytes);
    std::memcpy(to, &word, sizeof word);
}
#endif

}  // namespace

char* escape_bytewise(char* to, std::string_view text)
{
    for (const char c : text) {
        if (escape_letter(c))
            to = put_escaped(to, c);
        else
            *to++ = c;
    }
    return to;
}

#if defined(__SSE2__)
namespace {

// A field of 16 bytes or more with something to escape: each load stored
// whole up to its first escaped byte, and the last bytes taken by a load that
// ends at the field's end where no byte it takes again was escaped.
char* escape_runs(char* to, std::string_view text)
{
    const char* from = text.data();
    const char* const end = from + text.size();
    // The output before `to` back to where `plain` stands in the input is
    // the input as it is.
    const char* plain = from;
    while (end - from >= 16) {
        const __m128i bytes = load16(from);
        store16(to, bytes);
        const unsigned escaped = escaped_bytes(bytes);
        if (escaped == 0) {
            from += 16;
            to += 16;
            continue;
        }
        const int at = std::countr_zero(escaped);
        to = put_escaped(to + at, from[at]);
        from += at + 1;
        plain = from;
    }
    if (from == end)
        return to;
    const std::size_t again = static_cast<std::size_t>(16 - (end - from));
    if (from - again < plain)
        return escape_bytewise(to, {from, end});
    const __m128i bytes = load16(end - 16);
    if (escaped_bytes(bytes) >> again != 0)
        return escape_bytewise(to, {from, end});
    store16(to - again, bytes);
    return to + (end - from);
}

}  // namespace

// Most fields hold nothing to escape: copied as they are, sixteen bytes a
// load, the last load ending at the field's end (overlapping the one before),
// and escaped again from the start if any byte needs it. No byte past the
// field is read.
char* escape_field(char* to, std::string_view text)
{
    const char* const from = text.data();
    const std::size_t size = text.size();
    if (size < 16) {
        // Two loads of 8 or of 4 bytes, the second ending at the field's end.
        if (size >= 8) {
            const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
            const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + size - 8));
            if (escaped_bytes(_mm_unpacklo_epi64(head, tail)) == 0) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to), head);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to + size - 8), tail);
                return to + size;
            }
        } else if (size >= 4) {
            const __m128i head = load4(from);
            const __m128i tail = load4(from + size - 4);
            if (escaped_bytes(_mm_unpacklo_epi32(head, tail)) == 0) {
                store4(to, head);
                store4(to + size - 4, tail);
                return to + size;
            }
        }
        return escape_bytewise(to, text);
    }
    unsigned escaped = 0;
    for (std::size_t i = 0; i + 16 < size; i += 16) {
        const __m128i bytes = load16(from + i);
        store16(to + i, bytes);
        escaped |= escaped_bytes(bytes);
    }
    const __m128i last = load16(from + size - 16);
    store16(to + size - 16, last);
    escaped |= escaped_bytes(last);
    return escaped == 0 ? to + size : escape_runs(to, text);
}
#else
char* escape_field(char* to, std::string_view text) { return escape_bytewise(to, text); }
#endif

void TableRows::erase_front(std::size_t count)
{
    std::memmove(bytes_.get(), bytes_.get() + count, size_ - count);
    size_ -= count;
}

void TableRows::grow(std::size_t count)
{
    const std::size_t capacity = std::max({capacity_ * 2, size_ + count, std::size_t{256}});
    std::unique_ptr<char[]> bytes(new char[capacity]);
    if (size_ != 0)
        std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
}

void TableRows::append_escaped(std::string_view text)
{
    // Room for a piece at a time: a long line does not ask for twice its size.
    constexpr std::size_t piece = escaped_piece;
    while (text.size() > piece) {
        commit(escape_field(room(escaped_room(piece)), text.substr(0, piece)));
        text.remove_prefix(piece);
    }
    commit(escape_field(room(escaped_room(text.size())), text));
}

TableFile::TableFile(const std::string& path, std::string_view header_row) : rows(header_row)
{
    if (path == "-") {
        fd_ = STDOUT_FILENO;
        shown_ = standard_output_report;
        return;
    }
    fd_ = ::openat(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw io_error("create", path, errno);
    owns_fd_ = true;
    shown_ = path;
    path_ = path;
}

TableFile::~TableFile()
{
    if (owns_fd_)
        ::close(fd_);
}

void TableFile::flush_front(std::size_t size)
{
    if (failed_)
        return;
    if (journal_) {
        if (size != 0)
            journal_->add(stream_, rows.view().substr(0, size));
        if (size == rows.size())
            rows.clear();
        else
            rows.erase_front(size);
        return;
    }
    std::string_view rest = rows.view().substr(0, size);
    try {
        write_all(fd_, rest, shown_);
    } catch (const RunError&) {
        failed_ = true;
        throw;
    } catch (const Interrupted&) {
        // What went out is not written again.
        rows.erase_front(size - rest.size());
        throw;
    }
    if (size == rows.size())
        rows.clear();
    else
        rows.erase_front(size);
}

void TableFile::write_out(std::string_view bytes)
{
    if (failed_)
        return;
    try {
        write_all(fd_, bytes, shown_);
    } catch (const RunError&) {
        failed_ = true;
        throw;
    }
}

void TableFile::write_now(std::string_view bytes)
{
    if (failed_)
        return;
    if (journal_)
        journal_->add(stream_, bytes);
    else
        write_out(bytes);
}

void TableFile::close()
{
    flush();
    if (owns_fd_) {
        // Given up before closing, so the destructor does not close the descriptor again after a
        // throw.
        owns_fd_ = false;
        if (::close(fd_) != 0)
            throw io_error("close", shown_, errno);
    }
}

void TableFile::discard()
{
    if (!owns_fd_)
        return;  // standard output: what it was given stays given
    failed_ = true;  // nothing more goes out
    // Only the file made here: not one that has taken its name since.
    struct stat made {}, named {};
    if (::fstat(fd_, &made) == 0 && ::fstatat(AT_FDCWD, path_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && made.st_dev == named.st_dev &&
        made.st_ino == named.st_ino)
        ::unlinkat(AT_FDCWD, path_.c_str(), 0);
    owns_fd_ = false;
    ::close(fd_);
}

}  // namespace cifsplit

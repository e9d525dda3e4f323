#include "io/record_reader.h"

#include "io/line_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
// The reader's scans take sixteen bytes a load with SSE2, part of every
// x86-64. Other targets, and builds with CIFSPLIT_PORTABLE_LINE_ENDS (the
// reader's tests are run so too), take the portable loops.
#if defined(__SSE2__) && !defined(CIFSPLIT_PORTABLE_LINE_ENDS)
#define CIFSPLIT_SCAN_SSE2 1
#include <emmintrin.h>
#endif
// The pass over a whole chunk for line ends and the places where a searched
// text may begin takes 32 bytes a step with AVX2, where the processor has it
// (told at run time: the program still runs on any x86-64).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(CIFSPLIT_PORTABLE_LINE_ENDS)
#define CIFSPLIT_SCAN_AVX2 1
#include <immintrin.h>
// The C library's own reading of the processor, made as it starts: the
// compiler's __builtin_cpu_supports brings a constructor that asks the
// processor again at every start (CPUID, slow under a hypervisor).
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define CIFSPLIT_HAS_AVX2() CPU_FEATURE_ACTIVE(AVX2)
#else
#define CIFSPLIT_HAS_AVX2() __builtin_cpu_supports("avx2")
#endif
#endif

#include "io/errors.h"
#include "io/interrupt.h"

namespace cifsplit {

namespace {

#ifdef CIFSPLIT_SCAN_SSE2
// Bit i is set where the byte at `at + i` is `c`, for the 16 bytes from `at`.
[[gnu::always_inline]] inline unsigned bytes_equal(const char* at, char c)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}
#endif

// Indented data names, loop and block keywords are read as if they stood in
// column 1: CIF gives leading blanks no meaning, and refinement programs indent.
// Both keywords are four letters and a '_': one load of four bytes each, inline
// (stands_at and starts_with may be left out of line, a call for every
// indented line).
[[gnu::always_inline]] inline bool moves_to_column_one(std::string_view rest)
{
    static_assert(loop_keyword.size() == 5 && block_keyword.size() == 5);
    static_assert(loop_keyword[4] == '_' && block_keyword[4] == '_');
    if (rest.empty())
        return false;
    if (rest[0] == data_name_mark)
        return true;
    if (rest.size() < 5 || rest[4] != '_')
        return false;
    const auto word = [](const char* at) {
        std::uint32_t w;
        std::memcpy(&w, at, sizeof w);
        return w;
    };
    const std::uint32_t first = word(rest.data());
    return first == word(loop_keyword.data()) || first == word(block_keyword.data());
}

// The first LF in [p, end), or `end`. Lines average some 40 bytes, so a call
// to memchr and its set-up cost more than the search: with SSE2 it runs
// inline, 16 bytes a load, and stops at the LF that the reader keeps at `end`,
// whose room after it takes the last load. The portable path calls memchr.
[[gnu::always_inline]] inline const char* find_line_end(const char* p, const char* end)
{
#ifdef CIFSPLIT_SCAN_SSE2
    (void)end;
    for (;; p += 16) {
        const unsigned hits = bytes_equal(p, '\n');
        if (hits != 0)
            return p + std::countr_zero(hits);
    }
#else
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    return lf ? static_cast<const char*>(lf) : end;
#endif
}

#ifdef CIFSPLIT_SCAN_AVX2
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i both_lanes(const std::array<std::uint8_t, 16>& table)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load32(const void* at)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}

// The groups of texts whose byte k from a place the 32 bytes from `at` (and
// their high halves from `high_halves`) may be: the tables of that k.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i groups_at(const char* at, const std::uint8_t* high_halves,
                                                                     __m256i low, __m256i high)
{
    return _mm256_and_si256(_mm256_shuffle_epi8(low, load32(at)), _mm256_shuffle_epi8(high, load32(high_halves)));
}

// The high halves of the 32 bytes from `from`, to `to`.
[[gnu::target("avx2"), gnu::always_inline]] inline void split_high_halves(const char* from, std::uint8_t* to)
{
    _mm256_store_si256(reinterpret_cast<__m256i*>(to),
                       _mm256_and_si256(_mm256_srli_epi16(load32(from), 4), _mm256_set1_epi8(0x0F)));
}

// The bits of line_ends and text_starts (RecordReader's) for the `size` bytes
// from `bytes`, which lie 64 to a word from a word's first bit; the bytes
// after them are readable up to the next 64 and 34 more. Then two words of
// each cleared. A place's three bytes each give the groups of texts whose
// halves they have (TextPrefilter); a byte past 127 gives none, as
// `vpshufb` gives 0 for it.
[[gnu::target("avx2")]] void scan_for_texts(const char* bytes, std::size_t size, const TextPrefilter& filter,
                                            std::uint64_t* line_ends, std::uint64_t* text_starts)
{
    static_assert(TextPrefilter::width == 3);
    static_assert(std::endian::native == std::endian::little, "a word's low half is its first four bytes");
    const __m256i low0 = both_lanes(filter.low[0]), low1 = both_lanes(filter.low[1]), low2 = both_lanes(filter.low[2]);
    const __m256i high0 = both_lanes(filter.high[0]), high1 = both_lanes(filter.high[1]),
                  high2 = both_lanes(filter.high[2]);
    const __m256i lf = _mm256_set1_epi8('\n');
    const std::size_t words = (size + 63) / 64;
    // Each byte's high half is split off once, 32 bytes ahead of the places
    // that look at it, and loaded from there for each of the three: three
    // shifts and masks for 32 bytes become one, and the loads go into the
    // shuffles.
    constexpr std::size_t block_words = 32;
    alignas(32) std::array<std::uint8_t, 64 * block_words + 32> halves;
    const auto store_half = [](char* to, std::uint32_t bits) { std::memcpy(to, &bits, sizeof bits); };
    for (std::size_t first = 0; first < words; first += block_words) {
        const std::size_t count = std::min(block_words, words - first);
        const char* const base = bytes + 64 * first;
        split_high_halves(base, halves.data());
        for (std::size_t w = 0; w < count; ++w) {
            for (std::size_t half = 0; half < 2; ++half) {
                const std::size_t at = 64 * w + 32 * half;
                const char* const b = base + at;
                const std::uint8_t* const h = halves.data() + at;
                // The next 32, whose first two the last places here look at.
                split_high_halves(b + 32, halves.data() + at + 32);
                const __m256i all = _mm256_and_si256(
                    _mm256_and_si256(groups_at(b, h, low0, high0), groups_at(b + 1, h + 1, low1, high1)),
                    groups_at(b + 2, h + 2, low2, high2));
                const auto lf_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load32(b), lf)));
                // A byte's top bit, once 127 is added and held at 255: whether it is not 0.
                const auto some = static_cast<std::uint32_t>(
                    _mm256_movemask_epi8(_mm256_adds_epu8(all, _mm256_set1_epi8(0x7F))));
                store_half(reinterpret_cast<char*>(line_ends + first + w) + 4 * half, lf_bits);
                store_half(reinterpret_cast<char*>(text_starts + first + w) + 4 * half, some);
            }
        }
    }
    line_ends[words] = line_ends[words + 1] = 0;
    text_starts[words] = text_starts[words + 1] = 0;
}
#endif

#ifdef CIFSPLIT_SCAN_AVX2
// The bits of `words` from bit `at` on, bit 0 for `at`: at least 57 of them
// (one load from the byte that holds bit `at`), the rest clear.
template <std::size_t N>
[[gnu::always_inline]] inline std::uint64_t bits_from(const std::array<std::uint64_t, N>& words, std::size_t at)
{
    static_assert(std::endian::native == std::endian::little, "bit 8b + i of the words is bit i of their byte b");
    std::uint64_t bits;
    std::memcpy(&bits, reinterpret_cast<const char*>(words.data()) + at / 8, sizeof bits);
    return bits >> (at % 8);
}
#endif

// Moves `p` past the blanks before `end`, which is an LF (a line's own, or
// the one kept past the chunk); returns how many there were. Most lines
// begin with no blank and leave at the first test; the others are read with
// SSE2 sixteen bytes a load, which the LF ends, as it ends find_line_end.
std::size_t skip_blanks(const char*& p, const char* end)
{
    const char* start = p;
#ifdef CIFSPLIT_SCAN_SSE2
    (void)end;
    if (*p != ' ')
        return 0;
    for (;; p += 16) {
        const unsigned blanks = bytes_equal(p, ' ');
        if (blanks != 0xFFFF) {
            p += std::countr_one(blanks);
            break;
        }
    }
#else
    while (p != end && *p == ' ')
        ++p;
#endif
    return static_cast<std::size_t>(p - start);
}

// Copies up to 80 bytes in fixed-size pieces, overlapping at the end: a copy of
// varying length would start a string instruction, which costs more than the line.
// Tests of the length, not a counted loop: fewer instructions for a short line.
[[gnu::always_inline]] inline void copy_short(char* to, const char* from, std::size_t n)
{
    if (n >= 16) {
        std::memcpy(to, from, 16);
        if (n > 32) {
            std::memcpy(to + 16, from + 16, 16);
            if (n > 48) {
                std::memcpy(to + 32, from + 32, 16);
                if (n > 64)
                    std::memcpy(to + 48, from + 48, 16);
            }
        }
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            to[i] = from[i];
    }
}

// The first `end` columns of a record without the blanks that end them. With
// SSE2, sixteen columns a load from the end back: some files pad every line
// to column 80.
std::size_t trimmed_end(const char* columns, std::size_t end)
{
#ifdef CIFSPLIT_SCAN_SSE2
    for (; end >= 16; end -= 16) {
        const unsigned others = ~bytes_equal(columns + end - 16, ' ') & 0xFFFFu;
        if (others != 0)
            return end - 16 + static_cast<std::size_t>(std::bit_width(others));
    }
#endif
    while (end > 0 && columns[end - 1] == ' ')
        --end;
    return end;
}

// One record from a line's leading-blank count and the bytes after them;
// returns what follows column 80, up to the last non-blank character, for the
// caller to keep as the line's tail. Inline: it runs for every line, and the
// call cost more than a short one.
[[gnu::always_inline]] inline std::string_view make_record(Line& line, std::size_t leading_blanks,
                                                           std::string_view rest, std::size_t& lead_kept)
{
    char* out = line.data();
    const std::size_t lead =
        leading_blanks == 0 || moves_to_column_one(rest) ? 0 : std::min(leading_blanks, line_width);
    lead_kept = lead;
    const std::size_t n = std::min(rest.size(), line_width - lead);
    std::memset(out, ' ', line_width);  // a fixed size: a few stores, no call
    copy_short(out + lead, rest.data(), n);
    // The columns before `lead` are blanks: a record of nothing but blanks
    // trims to nothing.
    std::size_t end = lead + n;
    if (end > 0 && out[end - 1] == ' ')
        end = trimmed_end(out, end);
    line.set_trimmed_length(end);

    // Most lines end before column 80. A blank record is a blank line
    // whatever follows it, and has no tail.
    if (n == rest.size())
        return {};
    std::size_t tail_end = rest.size();
    while (tail_end > n && rest[tail_end - 1] == ' ')
        --tail_end;
    return end == 0 ? std::string_view() : std::string_view(rest.data() + n, tail_end - n);
}

}  // namespace

namespace {

// A pipe, a console or a socket open for reading: there a read may wait.
bool may_wait(int fd)
{
    struct stat status {};
    if (fd < 0 || (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)))
        return false;
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
}

}  // namespace

RecordReader::RecordReader(int fd, std::string name) : fd_(fd), may_wait_(may_wait(fd)), name_(std::move(name))
{
    begin_chunk(0);
}

RecordReader::RecordReader(ByteSource& source, std::string name) : source_(&source), name_(std::move(name))
{
    begin_chunk(0);
}

RecordReader::RecordReader(std::string_view bytes, std::string name) : name_(std::move(name)), memory_(bytes)
{
    if (memory_.starts_with(byte_order_mark))
        memory_.remove_prefix(byte_order_mark.size());
    at_start_ = false;
    begin_chunk(0);
}

// The chunk's first `size` bytes are the input's next; the LF after them ends
// the search for a line's end there.
void RecordReader::begin_chunk(std::size_t size)
{
    pos_ = chunk_.data();
    end_ = pos_ + size;
    chunk_[size] = '\n';
    if (prefilter_)
        scan_chunk();
}

void RecordReader::look_for_texts(const TextPrefilter& prefilter)
{
#ifdef CIFSPLIT_SCAN_AVX2
    if (!CIFSPLIT_HAS_AVX2() || std::getenv("CIFSPLIT_SCALAR_SCAN") != nullptr)
        return;
    prefilter_ = &prefilter;
    scan_chunk();  // what the chunk holds now, if anything
#else
    static_cast<void>(prefilter);
#endif
}

// The pass over the chunk's bytes and the LF after them.
void RecordReader::scan_chunk()
{
#ifdef CIFSPLIT_SCAN_AVX2
    const auto size = static_cast<std::size_t>(end_ - chunk_.data()) + 1;
    // Bytes of no line: zero is no LF and begins no text.
    std::memset(chunk_.data() + size, 0, scan_room - 1);
    scan_for_texts(chunk_.data(), size, *prefilter_, line_ends_.data(), text_starts_.data());
#endif
}

// The LF that ends the line at `pos_`: the one kept after the chunk's bytes
// when it runs past them. With the pass over the chunk, `starts` is the
// places before that LF where a searched text may begin, bit 0 for `pos_`,
// for a line of fewer than 57 bytes (most are), and all ones for any other.
[[gnu::always_inline]] inline const char* RecordReader::next_line_end(std::uint64_t& starts) const
{
#ifdef CIFSPLIT_SCAN_AVX2
    if (prefilter_) {
        const auto at = static_cast<std::size_t>(pos_ - chunk_.data());
        std::size_t w = at / 64;
        // The first LF among them is the next: those not read lie beyond.
        const std::uint64_t ends = bits_from(line_ends_, at);
        if (ends != 0) [[likely]] {
            starts = bits_from(text_starts_, at) & ((ends & (~ends + 1)) - 1);
            return pos_ + std::countr_zero(ends);
        }
        starts = ~std::uint64_t{0};
        std::uint64_t later = 0;
        while (later == 0)
            later = line_ends_[++w];
        return chunk_.data() + 64 * w + std::countr_zero(later);
    }
#endif
    starts = 0;
    return find_line_end(pos_, end_);
}

// The next read after the chunk's bytes; false at the input's end.
bool RecordReader::read_more()
{
    if (input_ended_)
        return false;
    for (;;) {
        char* more = chunk_.data() + (end_ - chunk_.data());
        stop_if_interrupted();
        if (may_wait_ && !wait_for_input(fd_))
            continue;
        // As much as fits: a packet read in part would lose the rest.
        const auto room = static_cast<std::size_t>(chunk_.data() + chunk_size - more);
        const ssize_t got = source_ ? static_cast<ssize_t>(source_->read(more, room)) : ::read(fd_, more, room);
        if (got == 0) {
            input_ended_ = true;
            return false;
        }
        if (got < 0) {
            if (errno != EINTR)
                throw input_io_error("read", name_, errno);
            stop_if_interrupted();
            continue;
        }
        end_ += got;
        bytes_read_ += static_cast<std::uint64_t>(got);
        return true;
    }
}

// The mark that some editors write before the first line is not part of it.
// A pipe may give the first bytes one at a time: enough are read to tell.
void RecordReader::skip_byte_order_mark()
{
    at_start_ = false;
    for (;;) {
        const std::string_view start(pos_, static_cast<std::size_t>(end_ - pos_));
        if (start.starts_with(byte_order_mark)) {
            pos_ += byte_order_mark.size();
            return;
        }
        if (start.size() >= byte_order_mark.size() || !byte_order_mark.starts_with(start) || !read_more())
            return;
    }
}

std::string_view RecordReader::first_bytes(std::size_t size)
{
    if (chunk_begin_ == nullptr && !refill())
        return {};
    // No kind's mark holds an LF: past one, more bytes tell nothing, and a
    // pipe or a console must not be kept waiting for them.
    const auto read_so_far = [&] { return std::string_view(chunk_.data(), static_cast<std::size_t>(end_ - chunk_.data())); };
    while (read_so_far().size() < size && read_so_far().find('\n') == std::string_view::npos && (fd_ >= 0 || source_) &&
           read_more())
        chunk_[static_cast<std::size_t>(end_ - chunk_.data())] = '\n';
    if (prefilter_)
        scan_chunk();
    return read_so_far();
}

bool RecordReader::refill()
{
    if (fd_ < 0 && !source_) {
        if (memory_.empty())
            return false;
        const std::size_t size = std::min(memory_.size(), next_read_);
        next_read_ = std::min(2 * next_read_, chunk_size);
        std::memcpy(chunk_.data(), memory_.data(), size);
        memory_.remove_prefix(size);
        begin_chunk(size);
        chunk_begin_ = pos_;
        return true;
    }
    if (input_ended_)
        return false;
    if (before_read_)
        before_read_();
    for (;;) {
        stop_if_interrupted();
        // A pipe or a console: a signal just before the read must not leave it waiting.
        if (may_wait_ && !wait_for_input(fd_))
            continue;
        const std::size_t size = may_wait_ ? chunk_size : next_read_;
        const ssize_t got = source_ ? static_cast<ssize_t>(source_->read(chunk_.data(), size))
                                    : ::read(fd_, chunk_.data(), size);
        if (got > 0) {
            bytes_read_ += static_cast<std::uint64_t>(got);
            next_read_ = std::min(2 * next_read_, chunk_size);
            pos_ = chunk_.data();
            end_ = pos_ + got;
            if (at_start_)
                skip_byte_order_mark();
            const char* const begin = pos_;
            begin_chunk(static_cast<std::size_t>(end_ - chunk_.data()));
            pos_ = chunk_begin_ = begin;
            if (pos_ == end_)
                continue;  // the mark alone
            return true;
        }
        if (got == 0) {
            input_ended_ = true;
            return false;
        }
        if (errno != EINTR)
            throw input_io_error("read", name_, errno);
    }
}

bool RecordReader::read_with_tail(Line& line, std::string_view tail)
{
    line.set_tail(tail);
    return true;
}

// The record of the line that ends at `lf`, in the chunk; returns what
// follows column 80, for the caller to keep as the line's tail.
[[gnu::always_inline]] inline std::string_view RecordReader::record_to(Line& line, const char* lf,
                                                                      std::uint64_t starts)
{
    const char* p = pos_;
    const char* stop = lf;
    pos_ = stop + 1;
    const std::size_t lead = skip_blanks(p, stop);
    if (stop > p && stop[-1] == '\r')
        --stop;
    ++line_number_;
    std::size_t lead_kept;
    const std::string_view tail = make_record(line, lead, {p, static_cast<std::size_t>(stop - p)}, lead_kept);
#ifdef CIFSPLIT_SCAN_AVX2
    if (prefilter_) {
        // The record's columns up to its trimmed length are the bytes from
        // `p - lead_kept`: its leading blanks, where kept, are the line's own.
        if (lead_kept == lead && starts != ~std::uint64_t{0}) {
            line.set_text_starts(starts, 0);
        } else {
            const auto at = static_cast<std::size_t>(p - lead_kept - chunk_.data());
            const std::size_t length = line.trimmed_length();
            // Columns 0 to 55 from one look, 56 to 79 from another.
            const auto below = [](std::size_t n) { return (std::uint64_t{1} << n) - 1; };
            std::uint64_t low = bits_from(text_starts_, at) & below(std::min<std::size_t>(length, 56));
            std::uint64_t high = 0;
            if (length > 56) {
                const std::uint64_t later = bits_from(text_starts_, at + 56) & below(length - 56);
                low |= later << 56;
                high = later >> 8;
            }
            line.set_text_starts(low, high);
        }
    }
#else
    static_cast<void>(starts);
#endif
    return tail;
}

bool RecordReader::read(Line& line)
{
    // The usual case: the whole line lies in the chunk.
    std::uint64_t starts;
    if (const char* const lf = next_line_end(starts); lf != end_) {
        const std::string_view tail = record_to(line, lf, starts);
        if (!tail.empty())
            return read_with_tail(line, tail);
        line.drop_tail();
        return true;
    }

    return read_across_chunks(line);
}

[[gnu::always_inline]] inline bool RecordReader::read_in_chunk(Line& line)
{
    std::uint64_t starts;
    const char* const lf = next_line_end(starts);
    // A line that may run past column 80 is read() with its tail.
    if (lf == end_ || static_cast<std::size_t>(lf - pos_) > line_width)
        return false;
    record_to(line, lf, starts);
    line.drop_tail();
    return true;
}

// At the chunk's end, the next chunk; a line that runs on into the next
// chunks is gathered whole, since what follows column 80 is written too.
// Apart, so that the usual case stays small.
bool RecordReader::read_across_chunks(Line& line)
{
    if (pos_ == end_) {
        if (ended_ || !refill()) {
            ended_ = true;
            return false;
        }
        return read(line);
    }
    // The line before may have been long: its storage goes, so that two long
    // lines are never held at once.
    if (line.tail_capacity() > chunk_size)
        line.release_tail();
    spill_.clear();
    std::size_t lead = 0;
    bool ended_by_lf = false;
    do {
        const char* const stop = find_line_end(pos_, end_);
        const bool lf = stop != end_;
        const char* p = pos_;
        if (spill_.empty())
            lead += skip_blanks(p, stop);
        const auto n = static_cast<std::size_t>(stop - p);
        // The CR of a CRLF line end is not part of the line.
        const std::size_t counted = lf && n > 0 && stop[-1] == '\r' ? n - 1 : n;
        // Leading blanks count too: a line of nothing else is a line.
        if (lead + spill_.size() + counted > longest_line)
            throw InputError("line " + std::to_string(line_number_ + 1) + " of '" + shown_name(name_) +
                           "' is longer than 64 MiB");
        // A power of two, as small as the line allows: the longest line is one
        // too, so the storage never grows past it.
        static_assert(std::has_single_bit(longest_line));
        if (const std::size_t need = spill_.size() + n; spill_.capacity() < need)
            spill_.reserve(std::max(need, std::min(std::bit_ceil(need), longest_line)));
        spill_.append(p, n);
        pos_ = lf ? stop + 1 : end_;
        ended_by_lf = lf;
    } while (!ended_by_lf && refill());
    if (!ended_by_lf)
        ended_ = true;
    else if (!spill_.empty() && spill_.back() == '\r')
        spill_.pop_back();
    if (keep_as_read_) {
        as_read_.assign(spill_);
        across_lead_ = lead;
        as_read_made_ = false;
    }
    // The tail takes the gathered bytes themselves: a long line is held once.
    std::size_t lead_kept;
    const std::string_view tail = make_record(line, lead, spill_, lead_kept);
    if (tail.empty()) {
        line.drop_tail();
    } else {
        const auto begin = static_cast<std::size_t>(tail.data() - spill_.data());
        spill_.resize(begin + tail.size());
        spill_.erase(0, begin);
        line.swap_tail(spill_);
    }
    across_line_ = ++line_number_;
    return true;
}

std::string_view RecordReader::line_as_read() const
{
    if (across_line_ == line_number_) {
        if (!as_read_made_) {
            as_read_.insert(0, across_lead_, ' ');
            as_read_made_ = true;
        }
        return as_read_;
    }
    // It lies in the chunk and ends at the LF before `pos_`; found from there,
    // so that the usual read keeps no note of it.
    const char* end = pos_ - 1;
    const void* lf = end > chunk_begin_ ? ::memrchr(chunk_begin_, '\n', static_cast<std::size_t>(end - chunk_begin_))
                                        : nullptr;
    const char* begin = lf ? static_cast<const char*>(lf) + 1 : chunk_begin_;
    std::string_view line(begin, static_cast<std::size_t>(end - begin));
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

void RecordReader::fail_at_end() const
{
    throw InputError("unexpected end of file in '" + shown_name(name_) + "'");
}

// Here, where RecordReader::read is inlined into it.
template class CifLines<RecordReader>;

}  // namespace cifsplit

#pragma once
// The tab-separated tables the program writes (--removed, --manifest), in the
// text form that databases load.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace cifsplit {

class Journal;

// The most bytes a field of `size` bytes takes escaped.
constexpr std::size_t escaped_room(std::size_t size) { return 2 * size; }

// `text` with tab, CR, LF and backslash written \t, \r, \n and \\, written at
// `to`, which has escaped_room(text.size()) bytes; the end of what it wrote.
// Sixteen bytes a load where SSE2 is (every x86-64), else escape_bytewise.
char* escape_field(char* to, std::string_view text);
// The same a byte at a time: other targets, and the rare rest of a field
// after an escape near its end.
char* escape_bytewise(char* to, std::string_view text);

// The most digits of a line number.
constexpr std::size_t number_room = std::numeric_limits<std::uint64_t>::digits10 + 1;

namespace table_detail {

// "00" to "99", two digits of a number at a time.
inline constexpr auto digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

inline constexpr auto powers_of_ten = [] {
    std::array<std::uint64_t, number_room> powers{};
    std::uint64_t power = 1;
    for (std::size_t i = 0; i < number_room; ++i, power *= 10)
        powers[i] = power;
    return powers;
}();

}  // namespace table_detail

// `number` in decimal at `to`, which has number_room bytes; its end. The
// length comes from the number's highest bit, then its digits two at a time
// from the end.
inline char* put_number(char* to, std::uint64_t number)
{
    using table_detail::digit_pairs, table_detail::powers_of_ten;
    // 1233 / 4096 is just above log10(2).
    const std::size_t guess = static_cast<std::size_t>(std::bit_width(number)) * 1233 >> 12;
    const std::size_t digits = guess + 1 - (number < powers_of_ten[guess]) + (number == 0);
    char* const end = to + digits;
    char* at = end;
    while (number >= 100) {
        at -= 2;
        std::memcpy(at, &digit_pairs[number % 100 * 2], 2);
        number /= 100;
    }
    if (number >= 10)
        std::memcpy(at - 2, &digit_pairs[number * 2], 2);
    else
        at[-1] = static_cast<char>('0' + number);
    return end;
}

// A table's rows as they gather: bytes written in place, a row's fixed
// fields in room made once, the text of a field in whole runs.
class TableRows {
public:
    TableRows() = default;
    explicit TableRows(std::string_view text) { append(text); }

    std::string_view view() const { return {bytes_.get(), size_}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    // Drops the first `count` bytes.
    void erase_front(std::size_t count);
    // Room for `count` more bytes, at the pointer returned; what is written
    // there is the table's up to the end given to commit(). Throws
    // std::bad_alloc.
    char* room(std::size_t count)
    {
        if (capacity_ - size_ < count)
            grow(count);
        return bytes_.get() + size_;
    }
    void commit(const char* end) { size_ = static_cast<std::size_t>(end - bytes_.get()); }
    void reserve(std::size_t count) { room(count); }

    void append(std::string_view text)
    {
        char* to = room(text.size());
        if (!text.empty())
            std::memcpy(to, text.data(), text.size());
        size_ += text.size();
    }
    void append(char c)
    {
        *room(1) = c;
        ++size_;
    }
    void append_number(std::uint64_t number) { commit(put_number(room(number_room), number)); }
    // `text` escaped as escape_field() does; a field longer than
    // `escaped_piece` in pieces, so the room made follows what is written.
    void append_escaped(std::string_view text);
    static constexpr std::size_t escaped_piece = 4096;

private:
    void grow(std::size_t count);

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A table's file: created new from the working folder, or standard output
// for "-"; its header row first. Rows gather in `rows` until written.
class TableFile {
public:
    // Throws RunError.
    TableFile(const std::string& path, std::string_view header_row);
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;
    // Closes the file; what is not written by then is lost unreported, since
    // the run has an error of its own.
    ~TableFile();

    TableRows rows;
    // Writes out the rows so far; after a failure, nothing more. Throws
    // RunError, or Interrupted.
    void flush() { flush_front(rows.size()); }
    // The same for the first `size` bytes of the rows alone.
    void flush_front(std::size_t size);
    // Writes out the rows and closes the file. Throws RunError.
    void close();
    // Removes the file this made, whatever it holds: the run made no file
    // for it to tell of. Nothing is written afterwards.
    void discard();
    // From now on what flush would write goes to `journal` as a record of
    // `stream`, for write_out to write once its input has ended; none: to
    // the file again.
    void hold_in(Journal* journal, std::uint8_t stream)
    {
        journal_ = journal;
        stream_ = stream;
    }
    // Writes `bytes` out, past the rows; after a failure, nothing. Throws
    // RunError, or Interrupted.
    void write_out(std::string_view bytes);
    // Writes `bytes` out as flush does: to the journal while one holds them.
    void write_now(std::string_view bytes);

private:
    Journal* journal_ = nullptr;
    std::uint8_t stream_ = 0;
    std::string path_;  // as made; empty for standard output
    std::string shown_;  // the file's name in reports
    int fd_ = -1;
    bool owns_fd_ = false;
    bool failed_ = false;
};

// `text` escaped onto `to`, as escape_field() does.
inline void append_tsv_field(std::string& to, std::string_view text)
{
    const std::size_t size = to.size();
    to.resize(size + escaped_room(text.size()));
    to.resize(static_cast<std::size_t>(escape_field(to.data() + size, text) - to.data()));
}

}  // namespace cifsplit

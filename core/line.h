#pragma once
// One input record as the rules see it: exactly 80 columns, blank-padded, with
// whatever the line held past column 80 kept aside so that it can be written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace cifsplit {

inline constexpr std::size_t line_width = 80;

// The keywords that every part of the program looks for.
inline constexpr std::string_view block_keyword = "data_";
inline constexpr std::string_view loop_keyword = "loop_";
inline constexpr char data_name_mark = '_';
inline constexpr char comment_mark = '#';
inline constexpr char text_field_delimiter = ';';

// Whether `text` stands at `at`, eight bytes at a time, the last piece
// overlapping the one before: inline, because the texts the rules compare are
// short, and a call to memcmp costs more. Reads nothing past `text.size()`.
inline bool stands_at(const char* at, std::string_view text)
{
    const std::size_t n = text.size();
    const auto same = [&](std::size_t i, auto word) {
        std::memcpy(&word, at + i, sizeof word);
        auto other = word;
        std::memcpy(&other, text.data() + i, sizeof other);
        return word == other;
    };
    if (n >= 8) {
        // The last piece first: texts that begin alike, as table entries
        // often do, mostly differ there.
        if (!same(n - 8, std::uint64_t{}))
            return false;
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (!same(i, std::uint64_t{}))
                return false;
        return true;
    }
    if (n >= 4)
        return same(0, std::uint32_t{}) && same(n - 4, std::uint32_t{});
    for (std::size_t i = 0; i < n; ++i)
        if (at[i] != text[i])
            return false;
    return true;
}

// The text of a table's entry, for tables of texts; tables of other entries
// give their own.
constexpr std::string_view text_of(std::string_view text) { return text; }

// The text without the blanks around it.
constexpr std::string_view trim_blanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

class Line {
public:
    Line() { clear(); }

    // Blank-pads to 80 columns; longer text is cut.
    explicit Line(std::string_view text) { assign(text); }

    void clear()
    {
        text_.fill(' ');
        length_ = 0;
        tail_.clear();
        syntax_ = 0;
        starts_known_ = false;
    }

    // The text as the line's 80 columns, longer text cut: a line of the
    // program's own, with nothing past column 80.
    void assign(std::string_view text)
    {
        const std::size_t n = text.size() < line_width ? text.size() : line_width;
        std::memcpy(text_.data(), text.data(), n);
        std::memset(text_.data() + n, ' ', line_width - n);
        tail_.clear();
        syntax_ = 0;
        retrim();
    }

    // Columns are numbered from 1, as crystallographers count them.
    char column(std::size_t col) const { return text_[col - 1]; }
    void set_column(std::size_t col, char c)
    {
        text_[col - 1] = c;
        starts_known_ = false;
    }

    // Up to the last non-blank character (only the space counts as blank).
    std::string_view text() const { return {text_.data(), length_}; }
    std::string_view all_columns() const { return {text_.data(), line_width}; }
    std::size_t trimmed_length() const { return length_; }
    bool blank() const { return length_ == 0; }

    // What the line held after column 80, up to its last non-blank character.
    // The rules judge the 80 columns alone; a line written as read keeps this.
    std::string_view tail() const { return tail_; }
    std::size_t tail_capacity() const { return tail_.capacity(); }
    void set_tail(std::string_view tail) { tail_.assign(tail); }
    // Takes `bytes` as the tail, and leaves the old tail's storage in it.
    void swap_tail(std::string& bytes) { tail_.swap(bytes); }
    void drop_tail()
    {
        if (!tail_.empty())
            tail_.clear();
    }
    void release_tail() { std::string().swap(tail_); }

    bool begins_with(std::string_view prefix) const
    {
        // Most lines fail on the first byte.
        return text_[0] == prefix[0] && stands_at(text_.data(), prefix);
    }

    // What the input's syntax made of the line where it was read (cif/syntax.h
    // notes it, since it sees every line, also those the rules drop).
    // One of a loop's header names: a data name, and every line read since
    // the last "loop_" was one too, or a comment.
    bool is_loop_header_name() const { return (syntax_ & loop_headers_bit) && text_[0] == data_name_mark; }
    // Between the ";" lines that open and close a text field: text, whatever
    // it begins with.
    bool in_text_field() const { return syntax_ & text_field_bit; }
    // In a loop whose first header name its reader was asked to mark
    // (LineSource::mark_loops), up to the loop's end.
    bool in_marked_loop() const { return syntax_ & marked_loop_bit; }
    static constexpr std::uint8_t loop_headers_bit = 1;
    static constexpr std::uint8_t text_field_bit = 2;
    static constexpr std::uint8_t marked_loop_bit = 4;
    void set_syntax(std::uint8_t bits) { syntax_ = bits; }

    // For the reader, which fills the columns in place and knows the length,
    // and for a rule that rewrites them.
    char* data()
    {
        starts_known_ = false;
        return text_.data();
    }
    void set_trimmed_length(std::size_t n) { length_ = n; }

    // The columns (from 0, bit c of the two words, columns 64 to 79 in the
    // second) where one of the chain's searched texts may begin, as the
    // reader's pass over its chunk found them: every place where one does
    // begin within the trimmed text is among them. Unknown for a line that
    // pass did not see, or once its columns are rewritten.
    bool text_starts_known() const { return starts_known_; }
    std::uint64_t text_starts_low() const { return starts_[0]; }
    std::uint64_t text_starts_high() const { return starts_[1]; }
    void set_text_starts(std::uint64_t low, std::uint64_t high)
    {
        starts_ = {low, high};
        starts_known_ = true;
    }

    // Call after any rewrite of the columns.
    void retrim()
    {
        starts_known_ = false;
        std::size_t n = line_width;
        while (n > 0 && text_[n - 1] == ' ')
            --n;
        length_ = n;
    }

private:
    std::array<char, line_width> text_;
    std::size_t length_ = 0;
    std::uint8_t syntax_ = 0;  // the bits above
    bool starts_known_ = false;
    std::array<std::uint64_t, 2> starts_{};
    std::string tail_;
};

}  // namespace cifsplit

#include "cif/syntax.h"

#include <bit>
#include <cstring>
#include <string>
// A name's end is found sixteen columns a load with SSE2, part of every
// x86-64; other targets, and portable builds, take eight at a time.
#if defined(__SSE2__) && !defined(CIFSPLIT_PORTABLE_LINE_ENDS)
#define CIFSPLIT_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace cifsplit {

namespace {

// Where the first blank or tab stands in the 80 columns (80 if none): with
// SSE2 sixteen columns a load, in the portable path eight at a time.
// find_first_of would call memchr for every character.
std::size_t name_length(std::string_view columns)
{
#ifdef CIFSPLIT_SCAN_SSE2
    static_assert(line_width % 16 == 0);
    for (std::size_t i = 0; i < line_width; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns.data() + i));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')))));
        if (hits != 0)
            return i + static_cast<std::size_t>(std::countr_zero(hits));
    }
    return line_width;
#else
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t highs = 0x8080808080808080;
        const auto zero_bytes = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
        static_assert(line_width % 8 == 0);
        for (std::size_t i = 0; i < line_width; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, columns.data() + i, 8);
            // Exact for the lowest byte that matches, which is the one taken.
            const std::uint64_t found = zero_bytes(word ^ (ones * ' ')) | zero_bytes(word ^ (ones * '\t'));
            if (found != 0)
                return i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
        }
        return line_width;
    } else {
        const std::size_t end = columns.find_first_of(" \t");
        return end == std::string_view::npos ? line_width : end;
    }
#endif
}

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// Where the data name after "loop_" and its blanks begins in `text`, a
// line's whole text; 0 when none does.
std::size_t name_after_loop_keyword(std::string_view text)
{
    std::size_t at = loop_keyword.size();
    if (text.size() <= at || !is_blank_or_tab(text[at]))
        return 0;
    while (at < text.size() && is_blank_or_tab(text[at]))
        ++at;
    return at < text.size() && text[at] == data_name_mark ? at : 0;
}

// The line's text from column 1 to its last non-blank character, what
// follows column 80 included. Rare: only for a "loop_" line with more on it.
std::string whole_text(const Line& line)
{
    if (line.tail().empty())
        return std::string(line.text());
    return std::string(line.all_columns()).append(line.tail());
}

}  // namespace

bool CifSyntax::note_header_name(Line& line)
{
    // The blanks that pad the record end the name within its 80 columns.
    const std::string_view columns = line.all_columns();
    const std::size_t name_size = name_length(columns);
    // The first name tells whether the loop is marked, from that name on.
    if (names_size_ == 0 && (flags_ & in_loop_bit) && marks_ &&
        marks_(marks_context_, std::string_view(columns.data(), name_size)))
        flags_ |= Line::marked_loop_bit;
    line.set_syntax(flags_);
    // Names past the bytes kept are not noted: a list that long is none that
    // a rule compares with, and memory stays bounded.
    if (names_size_ + name_size + 1 > names_kept)
        return true;
    // All 80 columns, a fixed size: fewer instructions than a copy of the name's own length.
    std::memcpy(names_.data() + names_size_, columns.data(), line_width);
    names_size_ += name_size;
    names_[names_size_++] = '\n';
    return true;
}

bool CifSyntax::note_other(Line& line)
{
    const bool field = flags_ & Line::text_field_bit;
    const bool inside = field && line.column(1) != text_field_delimiter;
    if (line.column(1) == text_field_delimiter) {
        flags_ = static_cast<std::uint8_t>((flags_ ^ Line::text_field_bit) & ~Line::loop_headers_bit);
    } else if (line.begins_with(loop_keyword)) {
        // The header names begin, whether or not a field holds the line.
        flags_ |= Line::loop_headers_bit;
        names_size_ = 0;
        if (!inside) {
            flags_ = static_cast<std::uint8_t>((flags_ & ~Line::marked_loop_bit) | in_loop_bit);
            split_at_name(line);
        }
    } else {
        flags_ &= ~Line::loop_headers_bit;
        if (!inside && line.begins_with(block_keyword))
            end_loop();
    }
    // The ";" lines themselves lie inside no field.
    line.set_syntax(inside ? flags_ : static_cast<std::uint8_t>(flags_ & ~Line::text_field_bit));
    return true;
}

// "loop_ _name" is "loop_", then the rest from the name on.
void CifSyntax::split_at_name(Line& line)
{
    if (line.trimmed_length() <= loop_keyword.size() + 1 && line.tail().empty())
        return;
    const std::string text = whole_text(line);
    const std::size_t name = name_after_loop_keyword(text);
    if (name == 0)
        return;
    const std::string_view rest = std::string_view(text).substr(name);
    rest_.assign(rest);
    if (rest.size() > line_width)
        rest_.set_tail(rest.substr(line_width));
    line.assign(loop_keyword);
    part_ = Part::first;
}

bool CifSyntax::take_rest(Line& line)
{
    if (part_ == Part::second) {
        part_ = Part::whole;
        return false;
    }
    std::swap(line, rest_);
    rest_.clear();
    note(line);
    part_ = Part::second;
    return true;
}

std::string_view CifSyntax::part_as_read(std::string_view line) const
{
    if (part_ == Part::whole)
        return line;
    const std::size_t keyword = line.find(loop_keyword);
    if (keyword == std::string_view::npos)
        return line;
    if (part_ == Part::first)
        return line.substr(0, keyword + loop_keyword.size());
    std::size_t at = keyword + loop_keyword.size();
    while (at < line.size() && is_blank_or_tab(line[at]))
        ++at;
    return line.substr(at);
}

}  // namespace cifsplit

#pragma once
// Prefix and substring tests over a table of texts: a column is compared only
// with the entries whose characters there could match, so one pass over the line
// serves a whole table.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/line.h"

namespace cifsplit {

// For each byte, the entries (one bit each, in table order) that have it first / second.
struct PairIndex {
    std::array<std::uint64_t, 256> first{};
    std::array<std::uint64_t, 256> second{};

    std::uint64_t candidates(const char* at) const
    {
        return first[static_cast<unsigned char>(at[0])] &
               second[static_cast<unsigned char>(at[1])];
    }
};

template <typename Entry, std::size_t N>
constexpr PairIndex index_pairs(const std::array<Entry, N>& table)
{
    static_assert(N <= 64, "one bit per entry");
    PairIndex index;
    for (std::size_t i = 0; i < N; ++i) {
        const std::string_view text = text_of(table[i]);
        if (text.size() < 2)
            throw "every entry needs two characters";  // stops the constant evaluation
        index.first[static_cast<unsigned char>(text[0])] |= std::uint64_t{1} << i;
        index.second[static_cast<unsigned char>(text[1])] |= std::uint64_t{1} << i;
    }
    return index;
}

// The entries of a table of prefixes by their first two characters and by the
// character in one more column: the one that tells most entries apart (many
// begin alike, as "_refine_ls_" twenty times). An entry too short to reach that
// column is a candidate whatever stands there.
struct PrefixIndex {
    PairIndex pairs;
    std::size_t third_offset = 2;  // from column 1
    std::array<std::uint64_t, 256> third{};

    std::uint64_t candidates(const char* columns) const
    {
        return pairs.candidates(columns) & third[static_cast<unsigned char>(columns[third_offset])];
    }
};

template <typename Entry, std::size_t N>
constexpr PrefixIndex index_prefixes(const std::array<Entry, N>& table)
{
    PrefixIndex index;
    index.pairs = index_pairs(table);
    // The column where the fewest pairs of entries that begin alike agree.
    // The pairs are found once: a compiler's budget for constant evaluation
    // does not take every pair at every column.
    std::array<std::pair<std::string_view, std::string_view>, N * N> begin_alike{};
    std::size_t pair_count = 0;
    for (const auto& a : table)
        for (const auto& b : table) {
            const std::string_view x = text_of(a), y = text_of(b);
            if (x[0] == y[0] && x[1] == y[1])
                begin_alike[pair_count++] = {x, y};
        }
    std::size_t fewest = N * N + 1;
    for (std::size_t k = 2; k < line_width / 2; ++k) {
        std::size_t alike = 0;
        for (std::size_t p = 0; p < pair_count; ++p) {
            const auto& [x, y] = begin_alike[p];
            alike += k >= x.size() || k >= y.size() || x[k] == y[k];
        }
        if (alike < fewest) {
            fewest = alike;
            index.third_offset = k;
        }
    }
    for (std::size_t i = 0; i < N; ++i) {
        const std::string_view text = text_of(table[i]);
        for (std::size_t c = 0; c < 256; ++c)
            if (index.third_offset >= text.size() || static_cast<unsigned char>(text[index.third_offset]) == c)
                index.third[c] |= std::uint64_t{1} << i;
    }
    return index;
}

// The first entry, in table order, that the line begins with; N when none.
template <typename Entry, std::size_t N>
std::size_t first_prefix(const Line& line, const std::array<Entry, N>& table,
                         const PrefixIndex& index)
{
    const char* columns = line.all_columns().data();
    for (std::uint64_t m = index.candidates(columns); m != 0; m &= m - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(m));
        if (stands_at(columns, text_of(table[i])))
            return i;
    }
    return N;
}

// Finds the entries of a table that stand within a window of a line's columns.
// Every entry covers at least `stride` + 1 columns, so looking at the column pair
// at every `stride`-th column, against the pairs that begin an entry's first
// `stride` columns, sees each occurrence once; the looks do not depend on one
// another, and the entries are compared only around a pair that matched.
// The table is a template argument, not a member: an object that held a
// reference to it would need a relocation at every start, and its 64 KiB would
// lie in memory written at start-up rather than in read-only data.
template <const auto& table>
class TextSearch {
public:
    constexpr TextSearch() : starts_(index_pairs(table))
    {
        std::size_t shortest = line_width;
        for (const auto& entry : table)
            shortest = std::min(shortest, text_of(entry).size());
        stride_ = shortest - 1;  // index_pairs has made sure of two characters
        if (3 * stride_ + 2 > line_width)
            throw "four looks must fit in a line";  // stops the constant evaluation
        for (const auto& entry : table) {
            const std::string_view text = text_of(entry);
            for (std::size_t q = 0; q < stride_; ++q)
                near_start_[pair(text[q], text[q + 1])] = 1;
        }
    }

    // Calls found(entry index, start column) for the entries that stand wholly
    // within columns first_col to last_col, until it returns true; then returns true.
    template <typename Found>
    bool find(const Line& line, std::size_t first_col, std::size_t last_col, Found found) const
    {
        const char* columns = line.all_columns().data();
        const std::size_t first = first_col - 1;  // from here on, offsets from column 1
        if (last_col < 2)
            return false;
        const std::size_t stop = last_col - 1;  // a look before it has its pair within the window
        std::size_t look = first_near_start(columns, first, stop);
        if (look >= stop)
            return false;
        for (; look < stop; look += stride_) {
            if (near_start_[load_pair(columns + look)] == 0)
                continue;
            // An entry through this pair starts at most stride - 1 columns before it.
            const std::size_t earliest = look >= first + stride_ - 1 ? look - (stride_ - 1) : first;
            for (std::size_t start = earliest; start <= look; ++start) {
                for (std::uint64_t m = starts_.candidates(columns + start); m != 0; m &= m - 1) {
                    const auto i = static_cast<std::size_t>(std::countr_zero(m));
                    const std::string_view text = text_of(table[i]);
                    if (start + text.size() <= last_col && stands_at(columns + start, text) &&
                        found(i, start + 1))
                        return true;
                }
            }
        }
        return false;
    }

    // The same from column 1 to last_col, with the columns where an entry may
    // begin already known (Line::text_starts_low and _high, which hold every
    // column where one begins): only those are compared.
    // The comparison is written out as in find: one helper for both cost 5
    // to 7 instructions a line, as the compiler laid it out.
    template <typename Found>
    bool find_at(const Line& line, std::uint64_t low, std::uint64_t high, std::size_t last_col, Found found) const
    {
        const char* columns = line.all_columns().data();
        for (std::size_t word = 0; word < 2; ++word) {
            for (std::uint64_t m = word == 0 ? low : high; m != 0; m &= m - 1) {
                const std::size_t start = 64 * word + static_cast<std::size_t>(std::countr_zero(m));
                if (start + 2 > last_col)  // every entry has two characters
                    return false;
                for (std::uint64_t e = starts_.candidates(columns + start); e != 0; e &= e - 1) {
                    const auto i = static_cast<std::size_t>(std::countr_zero(e));
                    const std::string_view text = text_of(table[i]);
                    if (start + text.size() <= last_col && stands_at(columns + start, text) && found(i, start + 1))
                        return true;
                }
            }
        }
        return false;
    }

    bool any_within(const Line& line, std::size_t first_col, std::size_t last_col) const
    {
        return find(line, first_col, last_col, [](std::size_t, std::size_t) { return true; });
    }

private:
    // The first look from `first` on, at most three before one that meets a
    // pair near an entry's start; `stop` or past it when none does, as on most
    // lines. Four looks a branch: the last four may run past the window, into
    // the blanks that pad the line (a pair there is only a hit for the exact
    // pass to turn down), but not past its 80 columns.
    [[gnu::always_inline]] std::size_t first_near_start(const char* columns, std::size_t first,
                                                        std::size_t stop) const
    {
        const std::size_t s = stride_;
        const std::size_t group_stop = std::min(stop, line_width - 1 - 3 * s);
        std::size_t look = first;
        for (; look < group_stop; look += 4 * s)
            if ((near_start_[load_pair(columns + look)] | near_start_[load_pair(columns + look + s)] |
                 near_start_[load_pair(columns + look + 2 * s)] | near_start_[load_pair(columns + look + 3 * s)]) != 0)
                return look;
        for (; look < stop; look += s)
            if (near_start_[load_pair(columns + look)] != 0)
                return look;
        return stop;
    }

    // Two columns as one index, in the byte order of a 16-bit load.
    static constexpr std::size_t pair(char a, char b)
    {
        return static_cast<std::size_t>(static_cast<unsigned char>(a)) |
               static_cast<std::size_t>(static_cast<unsigned char>(b)) << 8;
    }
    static std::size_t load_pair(const char* at)
    {
        std::uint16_t both;
        std::memcpy(&both, at, sizeof both);
        if constexpr (std::endian::native == std::endian::big)
            both = static_cast<std::uint16_t>(both >> 8 | both << 8);
        return both;
    }

    PairIndex starts_;  // the entries by their first two characters
    std::size_t stride_ = 1;
    // A byte per column pair, not a bit: one load a look, on the path of every line.
    std::array<std::uint8_t, 256 * 256> near_start_{};
};

}  // namespace cifsplit

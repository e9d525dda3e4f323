#pragma once
// Prefix and substring tests over a table of texts, dispatched on two-byte starts:
// a line column is compared only with the entries whose first two characters it
// could begin, so one pass over the line serves a whole table.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "splitter/line.h"

namespace cifsplit {

constexpr std::string_view text_of(std::string_view text) { return text; }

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

// The first entry, in table order, that the line begins with; N when none.
template <typename Entry, std::size_t N>
std::size_t first_prefix(const Line& line, const std::array<Entry, N>& table,
                         const PairIndex& index)
{
    const char* columns = line.all_columns().data();
    for (std::uint64_t m = index.candidates(columns); m != 0; m &= m - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(m));
        if (line.begins_with(text_of(table[i])))
            return i;
    }
    return N;
}

// The entries that stand wholly within columns first_col to last_col, one bit
// each; with `stop_at_first` the scan ends at the first one found.
template <typename Entry, std::size_t N>
std::uint64_t found_within(const Line& line, std::size_t first_col, std::size_t last_col,
                           const std::array<Entry, N>& table, const PairIndex& index,
                           bool stop_at_first)
{
    const char* columns = line.all_columns().data();
    std::uint64_t found = 0;
    for (std::size_t c = first_col; c < last_col; ++c) {
        const char* at = columns + c - 1;
        for (std::uint64_t m = index.candidates(at); m != 0; m &= m - 1) {
            const auto i = static_cast<std::size_t>(std::countr_zero(m));
            const std::string_view text = text_of(table[i]);
            if (c + text.size() - 1 <= last_col &&
                std::memcmp(at, text.data(), text.size()) == 0) {
                found |= std::uint64_t{1} << i;
                if (stop_at_first)
                    return found;
            }
        }
    }
    return found;
}

}  // namespace cifsplit

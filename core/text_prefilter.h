#pragma once
// Where one of a set of texts may begin, told of many bytes at once: each
// text's first three bytes are split into their low and high halves, and each
// half looked up in a table of sixteen entries, a bit for each of eight groups
// of texts. A place where some group has all six halves is a candidate; most
// places, and most lines, have none. The reader looks up the tables with
// vector shuffles over a whole chunk (io/record_reader.cpp); a candidate is
// only a place to compare the texts at.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cifsplit {

struct TextPrefilter {
    static constexpr std::size_t width = 3;  // the bytes looked at from each place
    static constexpr std::size_t groups = 8;
    // For byte k from a place and each value of its low (high) four bits, the
    // groups holding a text that may have it there.
    std::array<std::array<std::uint8_t, 16>, width> low{};
    std::array<std::array<std::uint8_t, 16>, width> high{};

    // Whether a text of the set may begin at `at`, whose next `width` bytes
    // must be readable: what the vector pass finds, a byte at a time.
    constexpr bool may_begin(const char* at) const
    {
        std::uint8_t all = 0xFF;
        for (std::size_t k = 0; k < width; ++k) {
            const auto b = static_cast<unsigned char>(at[k]);
            all &= static_cast<std::uint8_t>(low[k][b & 15] & high[k][b >> 4]);
        }
        return all != 0;
    }
};

namespace prefilter_detail {

// The halves a group's texts have at each byte, as sets of sixteen values.
struct Halves {
    std::array<std::uint16_t, TextPrefilter::width> low{};
    std::array<std::uint16_t, TextPrefilter::width> high{};

    constexpr Halves merged(const Halves& other) const
    {
        Halves m;
        for (std::size_t k = 0; k < TextPrefilter::width; ++k) {
            m.low[k] = static_cast<std::uint16_t>(low[k] | other.low[k]);
            m.high[k] = static_cast<std::uint16_t>(high[k] | other.high[k]);
        }
        return m;
    }
    // How many of the 2^24 values of three bytes the group lets through:
    // the chance, were bytes random, that it finds a place.
    constexpr std::uint64_t passed() const
    {
        std::uint64_t n = 1;
        for (std::size_t k = 0; k < TextPrefilter::width; ++k)
            n *= static_cast<std::uint64_t>(std::popcount(low[k])) * static_cast<std::uint64_t>(std::popcount(high[k]));
        return n;
    }
};

constexpr Halves halves_of(std::string_view text)
{
    Halves h;
    for (std::size_t k = 0; k < TextPrefilter::width; ++k) {
        if (k < text.size()) {
            const auto b = static_cast<unsigned char>(text[k]);
            h.low[k] = static_cast<std::uint16_t>(1u << (b & 15));
            h.high[k] = static_cast<std::uint16_t>(1u << (b >> 4));
        } else {  // a shorter text: any byte there
            h.low[k] = h.high[k] = 0xFFFF;
        }
    }
    return h;
}

}  // namespace prefilter_detail

// The tables for `texts`: the texts begin as groups of one each, and the two
// groups whose union lets through least beyond what they did apart are joined
// until eight are left (case variants of one word join first).
template <std::size_t N>
constexpr TextPrefilter make_text_prefilter(const std::array<std::string_view, N>& texts)
{
    using prefilter_detail::Halves;
    std::array<Halves, N> group{};
    std::size_t count = N;
    for (std::size_t i = 0; i < N; ++i) {
        // A byte past 127 would be missed: the vector lookup gives no group for it.
        for (const char c : texts[i])
            if (static_cast<unsigned char>(c) > 127)
                throw "the texts must be ASCII";  // stops the constant evaluation
        group[i] = prefilter_detail::halves_of(texts[i]);
    }
    while (count > TextPrefilter::groups) {
        std::size_t best_a = 0, best_b = 1;
        std::int64_t least = INT64_MAX;
        for (std::size_t a = 0; a < count; ++a)
            for (std::size_t b = a + 1; b < count; ++b) {
                // Groups that overlap may let through less together than apart.
                const auto added = static_cast<std::int64_t>(group[a].merged(group[b]).passed()) -
                                   static_cast<std::int64_t>(group[a].passed() + group[b].passed());
                if (added < least) {
                    least = added;
                    best_a = a;
                    best_b = b;
                }
            }
        group[best_a] = group[best_a].merged(group[best_b]);
        group[best_b] = group[--count];
    }
    TextPrefilter filter;
    for (std::size_t g = 0; g < count; ++g)
        for (std::size_t k = 0; k < TextPrefilter::width; ++k)
            for (std::size_t v = 0; v < 16; ++v) {
                const auto bit = static_cast<std::uint8_t>(1u << g);
                if (group[g].low[k] >> v & 1)
                    filter.low[k][v] |= bit;
                if (group[g].high[k] >> v & 1)
                    filter.high[k][v] |= bit;
            }
    return filter;
}

}  // namespace cifsplit

// The skipping search must find exactly what a naive scan of every column finds.

#include "rules/text_search.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "rules/item_suppression.h"
#include "rules/space_group.h"
#include "rules/value_filters.h"

namespace cifsplit {
namespace {

template <typename Entry, std::size_t N>
std::set<std::pair<std::size_t, std::size_t>> naive(const Line& line, std::size_t first_col,
                                                    std::size_t last_col,
                                                    const std::array<Entry, N>& table)
{
    std::set<std::pair<std::size_t, std::size_t>> found;
    const std::string_view columns = line.all_columns();
    for (std::size_t i = 0; i < N; ++i) {
        const std::string_view text = text_of(table[i]);
        for (std::size_t c = first_col; c + text.size() - 1 <= last_col; ++c)
            if (columns.substr(c - 1, text.size()) == text)
                found.emplace(i, c);
    }
    return found;
}

template <const auto& table>
void compare_on_random_lines(std::uint32_t seed)
{
    constexpr std::size_t N = table.size();
    const TextSearch<table> search;
    // Lines made of pieces of the entries and a few other characters, so that
    // matches, near misses and overlaps are common.
    std::mt19937 random(seed);
    std::string alphabet = " ._'()019";
    for (const auto& entry : table)
        alphabet += text_of(entry);
    for (int round = 0; round < 20000; ++round) {
        // Short lines too, and windows that end before the line does: the
        // search may look past a window's end, into the line or its padding.
        const std::size_t length = round % 2 == 0 ? 80 : 1 + random() % 80;
        std::string text;
        while (text.size() < length) {
            if (random() % 3 == 0) {
                const std::string_view entry = text_of(table[random() % N]);
                text += entry.substr(0, 1 + random() % entry.size());
            } else {
                text += alphabet[random() % alphabet.size()];
            }
        }
        const Line line(text);
        const std::size_t first = 1 + random() % 6;
        const std::size_t last = round % 4 == 3 ? random() % (line.trimmed_length() + 1) : line.trimmed_length();
        std::set<std::pair<std::size_t, std::size_t>> found;
        search.find(line, first, last, [&](std::size_t i, std::size_t c) {
            found.emplace(i, c);
            return false;
        });
        ASSERT_EQ(found, naive(line, first, last, table)) << '"' << text << "\" from column " << first;
    }
}

TEST(TextSearch, FindsWhatANaiveScanFinds)
{
    compare_on_random_lines<value_keywords>(1);
    compare_on_random_lines<not_measured_texts>(2);
    compare_on_random_lines<space_group_table>(3);
    compare_on_random_lines<value_searches>(4);
}

}  // namespace
}  // namespace cifsplit

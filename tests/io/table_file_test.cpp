#include "io/table_file.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>

namespace cifsplit {
namespace {

std::string escaped_plainly(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

using Escape = char* (*)(char*, std::string_view);

// `text` escaped by `escape`, read from a copy with no byte after it (the
// address sanitizer sees a read past the field) into escaped_room() bytes and
// a guard that must stay as it was. Past the end returned, the room may hold
// what a load wrote before it.
std::string escaped_by(Escape escape, const std::string& text)
{
    const std::size_t guard = 32;
    const std::unique_ptr<char[]> from(new char[text.size() + 1]);  // never empty
    text.copy(from.get(), text.size());
    const std::size_t room = escaped_room(text.size());
    const std::unique_ptr<char[]> to(new char[room + guard]);
    std::fill_n(to.get(), room + guard, '#');
    char* end = escape(to.get(), {from.get(), text.size()});
    EXPECT_LE(end - to.get(), static_cast<std::ptrdiff_t>(room));
    EXPECT_EQ(std::string(to.get() + room, guard), std::string(guard, '#')) << "written past the room";
    return std::string(to.get(), end);
}

const Escape escapes[] = {escape_field, escape_bytewise};

// Fields of 1 to 40 bytes with one escaped byte, or two, at every position:
// the edges of the 4-, 8- and 16-byte loads, and the last load that overlaps
// the one before it.
TEST(TableFile, EscapesAtEveryPositionOfTheLoads)
{
    for (const Escape escape : escapes)
        for (std::size_t size = 0; size <= 40; ++size) {
            const std::string plain(size, 'a');
            ASSERT_EQ(escaped_by(escape, plain), plain);
            for (std::size_t at = 0; at < size; ++at)
                for (const char c : {'\t', '\r', '\n', '\\'}) {
                    std::string text = plain;
                    text[at] = c;
                    ASSERT_EQ(escaped_by(escape, text), escaped_plainly(text)) << "size " << size << " at " << at;
                    for (std::size_t second = at + 1; second < size; ++second) {
                        std::string two = text;
                        two[second] = '\\';
                        ASSERT_EQ(escaped_by(escape, two), escaped_plainly(two))
                            << "size " << size << " at " << at << " and " << second;
                    }
                }
        }
}

// Runs of escaped bytes longer than a load, and between them runs of plain
// bytes of every length up to two loads.
TEST(TableFile, EscapesRunsLongerThanALoad)
{
    for (const Escape escape : escapes)
        for (std::size_t plain = 0; plain <= 33; ++plain)
            for (std::size_t run = 1; run <= 35; run += 17) {
                const std::string text = std::string(run, '\t') + std::string(plain, 'b') + std::string(run, '\\') +
                                         std::string(plain, 'c') + std::string(run, '\r');
                ASSERT_EQ(escaped_by(escape, text), escaped_plainly(text)) << "plain " << plain << " run " << run;
            }
}

// A field longer than a piece of the rows' room goes in pieces, escapes at
// their joins included; the rows keep what came before.
TEST(TableFile, RowsTakeALongFieldInPieces)
{
    std::string text(3 * TableRows::escaped_piece + 5, 'x');
    for (const std::size_t at : {std::size_t{0}, TableRows::escaped_piece - 1, TableRows::escaped_piece,
                                 2 * TableRows::escaped_piece + 1, text.size() - 1})
        text[at] = '\t';
    TableRows rows("head\t");
    rows.append_escaped(text);
    rows.append_number(1234567);
    rows.append('\n');
    EXPECT_EQ(rows.view(), "head\t" + escaped_plainly(text) + "1234567\n");
    rows.erase_front(5);
    EXPECT_EQ(rows.view().substr(0, 3), "\\tx");
    rows.clear();
    EXPECT_TRUE(rows.empty());
}

TEST(TableFile, WritesNumbersOfEveryLength)
{
    std::uint64_t power = 1;
    for (int digits = 1; digits < 20; ++digits, power *= 10)
        for (const std::uint64_t number : {power - 1, power, power + 1, 2 * power, 9 * power + (power - 1)}) {
            char to[number_room];
            EXPECT_EQ(std::string(to, put_number(to, number)), std::to_string(number));
        }
    for (const std::uint64_t number : {std::uint64_t{0}, std::uint64_t{1} << 32, std::numeric_limits<std::uint64_t>::max()}) {
        char to[number_room];
        EXPECT_EQ(std::string(to, put_number(to, number)), std::to_string(number));
    }
}

}  // namespace
}  // namespace cifsplit

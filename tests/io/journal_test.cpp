#include "io/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace cifsplit {
namespace {

using Records = std::vector<std::pair<std::uint8_t, std::string>>;

// The records played, a record given in pieces joined again (no two
// records of a case below follow one another in one stream).
Records played(Journal& journal)
{
    Records records;
    journal.play([&](std::uint8_t stream, std::string_view bytes) {
        if (!records.empty() && records.back().first == stream)
            records.back().second += bytes;
        else
            records.emplace_back(stream, std::string(bytes));
    });
    return records;
}

// Records in memory alone, across its end into the file, and longer than
// the memory itself: each comes back as it went in, in order; a journal
// played or dropped is empty and takes records again.
TEST(Journal, GivesBackWhatItWasGiven)
{
    const std::size_t memory = Journal::memory_size;
    const std::vector<Records> cases{
        {{0, "a line\n"}, {2, ""}, {1, "row\n"}},
        {{0, std::string(memory - 20, 'a')}, {1, std::string(100, 'b')}, {2, "c"}},
        {{1, "before"}, {2, std::string(3 * memory + 7, 'd')}, {0, "after"}},
    };
    Journal journal(AT_FDCWD, "");
    for (int round = 0; round < 2; ++round) {
        for (const Records& records : cases) {
            for (const auto& [stream, bytes] : records)
                journal.add(stream, bytes);
            EXPECT_TRUE(played(journal) == records);
            EXPECT_TRUE(journal.empty());
        }
        journal.add(0, std::string(2 * memory, 'x'));
        EXPECT_TRUE(journal.spilled());
        journal.drop();
        EXPECT_TRUE(played(journal).empty());
    }
}

}  // namespace
}  // namespace cifsplit

#pragma once
// Texts one character away from a table entry: the rules must match entries whole.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/line.h"
#include "text.h"

namespace cifsplit::rule_tests {

using cifsplit::testing::blanks;

// The entry cut by its last character, and the entry with each of its
// characters changed in turn: a compare that skips a byte shows at that byte.
// An entry ending in a blank has no cut form: a record's blank padding would
// bring the blank back.
inline std::vector<std::string> near_misses(std::string_view entry)
{
    std::vector<std::string> out;
    if (entry.back() != ' ')
        out.emplace_back(entry.substr(0, entry.size() - 1));
    for (std::size_t i = 0; i < entry.size(); ++i) {
        std::string changed(entry);
        changed[i] = changed[i] == 'X' ? 'Y' : 'X';
        out.push_back(changed);
    }
    return out;
}

// Whether the record begins with one of `entries`; a near miss that does is
// caught by another entry and proves nothing.
template <typename Entries>
bool begins_with_any(const Line& line, const Entries& entries)
{
    for (std::string_view entry : entries)
        if (line.all_columns().starts_with(entry))
            return true;
    return false;
}

// Whether the record's text holds one of `entries` anywhere.
template <typename Entries>
bool holds_any(const Line& line, const Entries& entries)
{
    for (std::string_view entry : entries)
        if (line.text().find(entry) != std::string_view::npos)
            return true;
    return false;
}

}  // namespace cifsplit::rule_tests

#pragma once
// The items a user asks to remove or to keep, beside the built-in lists: a
// line whose data name begins with a chosen name is removed as the item-name
// list removes one, or written as it stands.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cifsplit {

enum class Choice : unsigned char { none, keep, remove };

class ItemChoices {
public:
    // `name` must pass `name_fault`.
    void add(std::string name, Choice choice);
    bool empty() const { return entries_.empty(); }

    // For a line's text from column 1: the longest chosen name it begins
    // with decides; a removal wins over a keep of the same length.
    Choice decide(std::string_view text) const { return entries_.empty() ? Choice::none : longest_match(text); }

    // Whether a line whose columns 2 and 3 hold these may begin with a
    // chosen name: most lines are told apart by one look. Once a name is chosen.
    bool may_begin(char second, char third) const
    {
        const unsigned pair = static_cast<unsigned char>(second) * 256u + static_cast<unsigned char>(third);
        return (pairs_[pair / 64] >> (pair % 64)) & 1;
    }
    // Whether a chosen name may have `c` in column 2 (a name of one
    // character has any character there).
    bool may_have_second(char c) const
    {
        const auto first = static_cast<unsigned char>(c) * 256u;
        for (unsigned word = first / 64; word < (first + 256) / 64; ++word)
            if (pairs_[word] != 0)
                return true;
        return false;
    }
    bool keeps_any() const { return keeps_any_; }

    // The names, as given with their choice, that have decided no line yet.
    std::vector<std::pair<std::string_view, Choice>> unused() const;

private:
    Choice longest_match(std::string_view text) const;

    struct Entry {
        std::string name;
        Choice choice;
        mutable bool used = false;  // it decided a line
    };
    std::vector<Entry> entries_;
    // A bit for each (column 2, column 3); made at the first name, so that a
    // run without chosen names neither clears nor copies its 8 KiB.
    std::vector<std::uint64_t> pairs_;
    bool keeps_any_ = false;
};

// For the rules' callers that choose nothing.
inline const ItemChoices no_choices{};

// Why `name` cannot be chosen ("" when it can): it must begin with "_", hold
// no blank, and fit in a line's 80 columns.
std::string_view name_fault(std::string_view name);

}  // namespace cifsplit

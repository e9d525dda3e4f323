/*
 * Keeps the chosen names in two forms: a list that decides, and a bit table over columns 2 and 3
 * that lets a caller pass over a line that cannot match without comparing names. Adding a name
 * fills both. Matching marks the deciding entry as used, and the unused names are read from those
 * marks, so that answer is final only after the last line.
 */
#include "rules/item_choices.h"

#include <algorithm>
#include <cstring>

#include "core/line.h"

namespace cifsplit {

void ItemChoices::add(std::string name, Choice choice)
{
    if (pairs_.empty())
        pairs_.resize(65536 / 64);
    // A name too short to tell a column lets every character there through.
    const auto mark = [this](unsigned pair) { pairs_[pair / 64] |= std::uint64_t{1} << (pair % 64); };
    if (name.size() > 2) {
        // For "_cell" this is 99 * 256 + 101 = 25445, which is bit 37 of word 397.
        mark(static_cast<unsigned char>(name[1]) * 256u + static_cast<unsigned char>(name[2]));
    } else if (name.size() == 2) {
        for (unsigned third = 0; third < 256; ++third)
            mark(static_cast<unsigned char>(name[1]) * 256u + third);
    } else {
        std::fill(pairs_.begin(), pairs_.end(), ~std::uint64_t{0});
    }
    keeps_any_ = keeps_any_ || choice == Choice::keep;
    entries_.push_back({std::move(name), choice});
}

Choice ItemChoices::longest_match(std::string_view text) const
{
    const Entry* best = nullptr;
    for (const Entry& entry : entries_) {
        // Not string_view::starts_with: an out-of-line copy of it for this
        // call would be called on the reader's path too.
        const std::size_t length = entry.name.size();
        if (length > text.size() || std::memcmp(text.data(), entry.name.data(), length) != 0)
            continue;
        // Two matches of equal length are the same name given twice; the one that loses here stays
        // unused.
        if (!best || length > best->name.size() || (length == best->name.size() && entry.choice == Choice::remove))
            best = &entry;
    }
    if (!best)
        return Choice::none;
    best->used = true;
    return best->choice;
}

std::vector<std::pair<std::string_view, Choice>> ItemChoices::unused() const
{
    // The views point into the entries' own strings, so a later add can leave them dangling.
    std::vector<std::pair<std::string_view, Choice>> names;
    for (const Entry& entry : entries_)
        if (!entry.used)
            names.emplace_back(entry.name, entry.choice);
    return names;
}

std::string_view name_fault(std::string_view name)
{
    if (!name.starts_with(data_name_mark))
        return "a data name begins with '_'";
    if (name.find_first_of(" \t\r\n\v\f") != std::string_view::npos)
        return "a data name holds no blank";
    // Names are matched within a line's 80 columns.
    if (name.size() > line_width)
        return "a name longer than 80 characters matches no line";
    return {};
}

}  // namespace cifsplit

#pragma once
// What becomes of each input line, for the record of the lines removed and why.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cifsplit {

// Why a line was removed: one short fixed name per rule or family.
enum class Reason : std::uint8_t {
    removed_item,
    removed_value,
    text_field,
    comment,
    not_measured,
    stock_phrase,
    stray_value,
    unknown_value,
    end_marker,
    atom_type_loop,
    standards,
    removed_loop,
    loop_after_sites,
    loop_without_names,
    author_address,
    joined_block,
    block_start,
    before_first_block,
};

inline constexpr std::array<std::string_view, 18> reason_names{
    "removed item",
    "value of a removed item",
    "text field",
    "comment",
    "not measured",
    "stock phrase",
    "stray value",
    "unknown value",
    "end marker",
    "atom-type loop",
    "diffraction standards",
    "loop of a removed item",
    "loop after the atom sites",
    "loop without names",
    "author address",
    "joined block",
    "block start",
    "before the first block",
};
static_assert(reason_names.size() == static_cast<std::size_t>(Reason::before_first_block) + 1);

constexpr std::string_view name_of(Reason reason) { return reason_names[static_cast<std::size_t>(reason)]; }

// Hears, in input order, of every non-blank line read: written to an output
// (the first time only) or removed, once each. A line may be held and told
// later, before any line after it is told.
class LineFates {
public:
    virtual ~LineFates() = default;

    // The line last read is written.
    virtual void kept() = 0;
    // The line last read is removed.
    virtual void removed(Reason reason) = 0;

    // The line last read is told later, by one of the two after it.
    virtual void hold() = 0;
    virtual void held_kept() = 0;
    virtual void held_removed(Reason reason) = 0;

    // The line last read is a "data_" line that starts a block, and the file
    // of the one before is closed: the lines told from now on wait to learn
    // the block's file.
    virtual void block_start() = 0;
    // The block's file is made: its "data_" line counts as written, as the
    // file's first line, and the waiting lines would have gone to `name`.
    virtual void block_file(std::string_view name) = 0;
    // The block gets no file: its "data_" line and the waiting lines went
    // nowhere, the "data_" line for `Reason::block_start`.
    virtual void no_block_file() = 0;
};

}  // namespace cifsplit

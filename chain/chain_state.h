#pragma once
// What the steps of the chain share during a run: the current line and the
// few run-wide variables that the rules, the block start and the header
// carry-over read and set.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chain/output_files.h"
#include "core/line.h"
#include "core/line_source.h"
#include "rules/item_choices.h"
#include "rules/loops.h"

namespace cifsplit {

inline constexpr std::size_t header_capacity = 500;
// The bytes of the header's lines, their tails included: long lines cannot
// make the held header grow without bound.
inline constexpr std::size_t header_byte_limit = std::size_t{64} << 20;

// The first line of each file: "data_" and the number right-aligned in 7
// columns; the same number without blanks; both of which the number must fit;
// or "data_" and the number in full, whatever its width.
enum class HeaderLine { fixed, plain, full };

struct ChainSettings {
    std::int64_t first_number = 1;
    // Written as they stand after each header: the fronts give them their form.
    std::vector<std::string> insert_lines;
    HeaderLine header_line = HeaderLine::fixed;
    ItemChoices choices;  // the user's items to remove and to keep
};

// Hears of each input block as it goes into a file: a block without a
// chemical item goes into the file of the block after it.
class BlockLog {
public:
    virtual ~BlockLog() = default;
    virtual void block(std::string_view file, std::uint64_t line_number, std::string_view data_name) = 0;
};

struct ChainState {
    ChainState(LineSource& in, OutputFiles& out, const ChainSettings& chain_settings, BlockLog* block_log)
        : input(in), output(out), settings(chain_settings), log(block_log),
          block_number(chain_settings.first_number - 1)
    {
    }

    LineSource& input;
    OutputFiles& output;
    const ChainSettings& settings;
    BlockLog* log;  // none when nobody asked

    Line line;        // the current line
    LastKept last_kept;  // whether the last line kept began "loop_" or "_atom_site_"
    LoopState loop_state = LoopState::before_atom_sites;
    std::int64_t block_number;  // wide, so that no number of blocks overflows it
    Choice choice = Choice::none;  // for the current line, when the user chose items
    bool kept_unrecorded = false;  // a kept line that the built-in lists remove: never replayed

    bool header_recording = false;
    std::size_t header_count = 0;
    std::size_t header_bytes = 0;  // of the first `header_count` lines
    // The recorded lines are its first `header_count`. It grows as lines are
    // recorded, up to `header_capacity`, and its lines are reused afterwards:
    // memory is touched only as far as a header reaches.
    std::vector<Line> header_buffer;
    // The lines the user keeps among those a block start skips after "data_",
    // until the block's file has its first lines.
    std::vector<Line> held_at_start;
    std::size_t held_bytes = 0;  // of those lines, their tails included
};

}  // namespace cifsplit

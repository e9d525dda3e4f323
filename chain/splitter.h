#pragma once
// The line loop: every line of the input goes through one fixed chain of steps,
// which starts the numbered blocks, cleans them and writes what survives.

#include <array>
#include <cstdint>
#include <vector>

#include "chain/chain_state.h"
#include "chain/chosen_items.h"
#include "chain/output_files.h"
#include "core/line.h"
#include "core/line_source.h"
#include "core/outcome.h"
#include "core/trigger.h"

namespace cifsplit {

// Which steps a line meets. A step whose trigger cannot match a line's leading
// columns would pass the line on unchanged, so it is left out; `every_step`
// runs them all, to show that leaving them out changes nothing.
enum class ChainPath { skip_untriggered, every_step };

using LeadingSteps = std::array<std::array<std::uint32_t, 256>, Trigger::leading_columns>;

class Splitter {
public:
    // `settings` and `log` (if any) must outlive the splitter.
    Splitter(LineSource& input, OutputFiles& output, const ChainSettings& settings, BlockLog* log = nullptr,
             ChainPath path = ChainPath::skip_untriggered);
    // The reader holds the splitter's address, to tell it of kept loops.
    Splitter(const Splitter&) = delete;
    Splitter& operator=(const Splitter&) = delete;

    // Runs to the end of the input and closes the last file. Throws
    // HeaderOverflow when a publication header (or the kept lines after a
    // data_ line) passes 500 lines or 64 MiB, NumberTooWide when a block's
    // number needs more than the 7 columns of a fixed or plain header line,
    // and what the input, the output, the block log and the listener of the
    // lines' fates throw; what was written stays written.
    void run();

    // The number of the last file begun: the first number less one while
    // none has been.
    std::int64_t last_number() const { return state_.block_number; }

private:
    Outcome run_chain();
    // The steps whose trigger's leading columns let the line through.
    std::uint32_t steps_by_leading_columns(const Line& line) const;
    // Which of `steps` a line meets in a run with chosen items.
    [[gnu::noinline]] std::uint32_t steps_for_choice(std::uint32_t steps);
    void choose_lines(bool every_line);
    // The end of a chosen line's turn.
    [[gnu::noinline]] Outcome end_choice(Outcome outcome);
    bool read_next_line();

    ChainState state_;
    // For each of the leading columns and each character there, the steps it
    // lets through; in a run with chosen items, a bit for the lines that may
    // be chosen.
    LeadingSteps leading_steps_;
    KeptLoops kept_loops_;
    bool every_line_chosen_ = false;  // in a loop headed by a kept name
};

}  // namespace cifsplit

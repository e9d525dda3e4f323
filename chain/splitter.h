#pragma once
// The line loop: every line of the input goes through one fixed chain of steps,
// which starts the numbered blocks, cleans them and writes what survives.

#include <cstdint>
#include <vector>

#include "chain/chain_state.h"
#include "chain/output_files.h"
#include "core/line.h"
#include "core/line_source.h"
#include "core/outcome.h"

namespace cifsplit {

// Which steps a line meets. A step whose trigger cannot match a line's leading
// columns would pass the line on unchanged, so it is left out; `every_step`
// runs them all, to show that leaving them out changes nothing.
enum class ChainPath { skip_untriggered, every_step };

class Splitter {
public:
    // `settings` and `log` (if any) must outlive the splitter.
    Splitter(LineSource& input, OutputFiles& output, const ChainSettings& settings, BlockLog* log = nullptr,
             ChainPath path = ChainPath::skip_untriggered);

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
    // Which of `steps` a line meets in a run with chosen items.
    [[gnu::noinline]] std::uint32_t steps_for_choice(std::uint32_t steps);
    bool read_next_line();

    ChainState state_;
    ChainPath path_;
    bool chosen_;  // the user chose items to remove or keep
};

}  // namespace cifsplit

#pragma once
// The line loop: every line of the input goes through one fixed chain of steps,
// which starts the numbered blocks, cleans them and writes what survives.

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "rules/loops.h"
#include "rules/outcome.h"
#include "splitter/line.h"
#include "splitter/line_reader.h"
#include "splitter/output_files.h"

namespace cifsplit {

inline constexpr std::size_t header_capacity = 500;
inline constexpr std::string_view overflow_message = " ntm > 500...\n";

class Splitter {
public:
    // `console` receives the overflow message.
    Splitter(LineReader& input, OutputFiles& output, std::FILE* console,
             std::int32_t first_number, const std::vector<Line>& insert_lines);

    // Runs to the end of the input. Throws RunError, or HeaderOverflow after
    // its message; either way what was written stays written.
    void run();

private:
    Outcome run_chain();
    Outcome run_from_chain_head();
    bool read_next_line();
    void emit_line() { output_.write_whole(line_); }
    Outcome keep_line();

    // Block start and header carry-over.
    enum class BlockStart { with_own_header, chemical };
    BlockStart start_block();
    Outcome first_line_rule();
    void record_header_line();
    void append_to_header(const Line& line);
    Outcome author_name_rule();
    Outcome author_address_rule();

    LineReader& input_;
    OutputFiles& output_;
    std::FILE* console_;
    const std::vector<Line>& insert_lines_;

    Line line_;        // the current line
    Line saved_line_;  // the last line kept, or "loop_"
    LoopState loop_state_ = LoopState::before_atom_sites;
    std::int64_t block_number_;  // wide, so that no number of blocks overflows it

    bool header_recording_ = false;
    std::size_t header_count_ = 0;
    std::array<Line, header_capacity> header_buffer_;
};

}  // namespace cifsplit

#pragma once
// What the steps of the chain share during a run: the current line and the
// few run-wide variables that the rules, the block start and the header
// carry-over read and set.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chain/output_files.h"
#include "core/line.h"
#include "core/line_source.h"
#include "rules/loops.h"

namespace cifsplit {

inline constexpr std::size_t header_capacity = 500;

struct ChainState {
    ChainState(LineSource& in, OutputFiles& out, std::int64_t first_number, const std::vector<Line>& inserted)
        : input(in), output(out), insert_lines(inserted), block_number(first_number - 1)
    {
    }

    LineSource& input;
    OutputFiles& output;
    const std::vector<Line>& insert_lines;  // written with all 80 columns after each header

    Line line;        // the current line
    Line saved_line;  // the last line kept, or "loop_"
    LoopState loop_state = LoopState::before_atom_sites;
    std::int64_t block_number;  // wide, so that no number of blocks overflows it

    bool header_recording = false;
    std::size_t header_count = 0;
    std::array<Line, header_capacity> header_buffer;
};

}  // namespace cifsplit

#pragma once

namespace cifsplit {

// How a step of the chain ends a line's turn, or hands it on.
enum class Outcome {
    passed_on,       // the next step gets the line
    read_next_line,  // the line is done with (dropped, or written): fetch the next one
    rerun_rules,     // the line as it now stands goes through the chain again
};

}  // namespace cifsplit

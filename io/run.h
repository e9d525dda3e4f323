#pragma once
// A whole run, from the open input to its end, in the one way the program ends a run.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/line.h"
#include "io/line_reader.h"

namespace cifsplit {

struct SplitSettings {
    std::int32_t first_number = 1;
    std::vector<Line> insert_lines;  // written with all 80 columns after each header
};

// Opens the named input for reading; a RunError names it when it cannot be.
int open_input(const std::string& name);

// Splits what `input` reads into files in the working directory and ends the
// run; returns the exit status:
// - 0 when the input was read to its end and every file is written;
// - 1 with one report line on `errors` after an error; a failure to write the
//   files comes first, since they are written behind the reading;
// - 1 with the overflow message on `console` when a publication header grew
//   past its 500 lines, once the lines before it are written;
// - after SIGINT, SIGTERM or SIGHUP: the file of the unfinished block is
//   removed, a report says so, and the process ends by that signal.
// The files of the blocks before the end stay whole in every case.
int split_into_files(LineReader& input, const SplitSettings& settings, std::FILE* console, std::FILE* errors);

}  // namespace cifsplit

#pragma once
// A whole run, from the open input to its end, in the one way the program ends a run.

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <vector>

#include "chain/chain_state.h"
#include "core/line.h"
#include "io/line_reader.h"

namespace cifsplit {

class RemovedLog;

struct SplitSettings : ChainSettings {
    int directory = AT_FDCWD;  // where the files go
    std::string shown_directory;  // before their names in reports: "" or "DIR/"
    // Reports, when the run ends, the blocks that went into each file.
    bool verbose = false;
    RemovedLog* removed = nullptr;  // lists the removed lines, when asked
};

// Opens the named input for reading; a RunError names it when it cannot be.
int open_input(const std::string& name);

// Splits what `input` reads into files in the settings' folder and ends the
// run; returns the exit status:
// - 0 when the input was read to its end and every file is written;
// - 1 with one report line on `errors` after an error; a failure to write the
//   files comes first, since they are written behind the reading;
// - 1 with the overflow message on `console` when a publication header grew
//   past its 500 lines, once the lines before it are written;
// - after SIGINT, SIGTERM or SIGHUP: the file of the unfinished block is
//   removed, a report says so, and the process ends by that signal.
// The files of the blocks before the end stay whole in every case. With
// `verbose`, one line a file goes to `errors` first: its name and the line
// number and name of each input block in it. With `removed`, the removed
// lines are listed there, and written out before the run ends in any way.
int split_into_files(LineReader& input, const SplitSettings& settings, std::FILE* console, std::FILE* errors);

}  // namespace cifsplit

#pragma once
// A whole run, from the open input to its end, in the one way the program ends a run.

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include "chain/chain_state.h"
#include "front/input_list.h"
#include "chain/name_template.h"
#include "core/line.h"
#include "io/line_reader.h"

namespace cifsplit {

class Manifest;
class RemovedLog;
class TarOutput;

struct SplitSettings : ChainSettings {
    int directory = AT_FDCWD;  // where the files go
    std::string shown_directory;  // before their names in reports: "" or "DIR/"
    // Reports the blocks that went into each file, once it is closed.
    bool verbose = false;
    // The progress line on a terminal (io/progress_line.h); never with `verbose`.
    bool progress = false;
    RemovedLog* removed = nullptr;  // lists the removed lines, when asked
    Manifest* manifest = nullptr;   // lists the blocks of each finished file, when asked
    TarOutput* tar = nullptr;       // takes the files as its members in place of the folder, when asked
    // A table goes to standard output: the overflow message is left off it.
    bool standard_output_taken = false;
    // Reads each finished file back with a CIF reader; see split_into_files.
    bool check = false;
    NameTemplate names;  // of the output files
    // An input that fails leaves nothing behind and the run goes on; see split_into_files.
    bool keep_going = false;
};

// How an input names standard input, and how reports name it.
inline constexpr std::string_view standard_input_name = "-";
inline constexpr std::string_view standard_input_report = "standard input";

// Opens the named input for reading; a RunError names it when it cannot be,
// and Interrupted is thrown when a watched signal stops the wait for a FIFO's writer.
int open_input(const std::string& name);

// An input opened before the run: closed unless taken.
class OpenedInput {
public:
    OpenedInput() = default;
    explicit OpenedInput(int fd) : fd_(fd) {}
    OpenedInput(OpenedInput&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OpenedInput& operator=(OpenedInput&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~OpenedInput()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The descriptor, now the caller's; -1 when there is none.
    int take() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// Before anything is written: a RunError for the first input that cannot be
// read. A regular file is opened, and closed again, but for the first input,
// which is returned open, for split_into_files to read: the file checked is
// the file split, and it is opened once. Anything else (a FIFO, a device) is
// only looked at, since opening it may wait for a writer. Each regular file
// is noted in `inputs`. With `keep_going`, an input that cannot be read is
// noted in `inputs` instead, and fails at its turn for that.
OpenedInput check_inputs(InputNames& inputs, bool keep_going = false);

// Splits what `input` reads into files in the settings' folder and ends the
// run; returns the exit status:
// - 0 when the input was read to its end and every file is written;
// - 1 with one report line on `errors` after an error; a failure to write the
//   files comes first, since they are written behind the reading;
// - 1 when a publication header grew past 500 lines or 64 MiB, once the
//   lines before it are written: the overflow message on `console` (unless a
//   table has standard output), then a report line on `errors`;
// - after SIGINT, SIGTERM or SIGHUP: the file of the unfinished block is
//   removed, a report says so, and the process ends by that signal.
// The files of the blocks before the end stay whole in every case. With
// `verbose`, one line a file goes to `errors` first: its name and the line
// number and name of each input block in it. With `removed`, the removed
// lines are listed there, and written out before the run ends in any way.
int split_into_files(LineReader& input, const SplitSettings& settings, int console, int errors);

// The same for several inputs, each opened when its turn comes and split
// afresh, as the first input of a run is; the first file of each is numbered
// after the last of the one before. An input in which no block begins is an
// error that ends the run, as is any other in an input. With several inputs,
// the lines of `verbose` name the input of each file. With `check`, each
// finished file is read back, from the descriptor it was written with, by a
// CIF reader; each file it refuses is reported on `errors`, before its line of
// `verbose`, without ending the run, and a run that ends without an error of
// its own then returns 3. A file cut short by an error or an overflow is not
// read back. Only the calling thread writes to `errors`.
// `first`, when open, is the first input as check_inputs opened it.
// With `keep_going`, an input that fails (InputError, a header overflow) is
// reported and its files removed, its numbers given to the next input, and
// what its files made known (-v, --check, the tables) is written out only
// once an input has ended well; the run returns 1 when any input failed.
int split_into_files(const InputNames& inputs, const SplitSettings& settings, int console,
                     int errors, OpenedInput first = {});

}  // namespace cifsplit

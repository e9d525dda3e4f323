#pragma once
// The manifest (--manifest): a tab-separated table with a header row and one
// row per input block that went into a finished file, in the order of the
// files:
//   file  input  line  block
// `file` as reports name it (with the folder of -C), `input` as named (- for
// standard input), `line` the number of the block's "data_" line, `block`
// the text after "data_". Tab, CR, LF and backslash are written \t \r \n \\.

#include <cstdint>
#include <string>
#include <string_view>

#include "io/table_file.h"

namespace cifsplit {

class Manifest {
public:
    // Creates `path` new, from the working folder; "-" writes to standard
    // output. Throws RunError.
    explicit Manifest(const std::string& path);

    // A block of a file that is closed, whole.
    void row(std::string_view file, std::string_view input, std::uint64_t line, std::string_view data_name);
    // Writes out the rows so far. Throws RunError, or Interrupted.
    void flush() { table_.flush(); }
    // Writes out the rows and closes the file. Throws RunError.
    void close() { table_.close(); }
    // Removes the file, unwritten: the run stopped before it began.
    void discard() { table_.discard(); }
    // What flush writes goes to `journal` instead, as TableFile::hold_in says.
    void hold_in(Journal* journal, std::uint8_t stream) { table_.hold_in(journal, stream); }
    void write_out(std::string_view rows) { table_.write_out(rows); }

private:
    TableFile table_;
};

}  // namespace cifsplit

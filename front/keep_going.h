#pragma once
// --keep-going: an input that fails leaves nothing behind, and the run goes on.

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/journal.h"

namespace cifsplit {

class DiskFiles;
class Manifest;
class RemovedLog;

// The streams of an input's journal.
enum JournalStream : std::uint8_t { console_stream, manifest_stream, removed_stream };

// What an input's files make known (the lines of -v and of --check on
// standard error, the rows of the manifest and of --removed) is held in one
// journal until the input has ended: written out when it ended well,
// dropped with its files when it failed. The tables' header rows are written
// at once.
class KeptGoing {
public:
    KeptGoing(DiskFiles& files, Manifest* manifest, RemovedLog* removed, int folder, const std::string& shown_folder,
              int errors);
    KeptGoing(const KeptGoing&) = delete;
    KeptGoing& operator=(const KeptGoing&) = delete;
    // The tables write to their files again.
    ~KeptGoing();

    // Where the lines for standard error go meanwhile.
    Journal& journal() { return journal_; }

    // The input has ended well and the writer is done: what it made known
    // is written out, and its files stay. Throws RunError, or Interrupted.
    void input_ended();
    // The input failed with `error`, and the writer is done: its files are
    // removed and its journal dropped. Reports the error on standard error,
    // with the files removed; `unfinished`, when not "", is the file it left
    // unfinished, removed already.
    void input_failed(const std::string& error, const std::string& unfinished);
    // The run ends by an interrupt or an error of its own, the writer done:
    // what the current input's files made known is written out as far as it
    // goes, since they stay; members of an archive are held back until their
    // input has ended, so the current input's are dropped, and what they made
    // known too. Throws nothing.
    void run_ended();

    std::size_t failed() const { return failed_; }
    // Files named and removed since, and those of them closed whole.
    std::size_t removed_named() const { return removed_named_; }
    std::size_t removed_whole() const { return removed_whole_; }

private:
    void write_out();

    DiskFiles& files_;
    Manifest* manifest_;
    RemovedLog* removed_;
    int errors_;
    Journal journal_;
    Journal names_;  // of the current input's files
    std::size_t failed_ = 0;
    std::size_t removed_named_ = 0;
    std::size_t removed_whole_ = 0;
};

}  // namespace cifsplit

#pragma once
// The record of removed lines (--removed): a tab-separated table with a
// header row and one row per input line a rule removed, in input order:
//   file  input  line  reason  text
// `file` is the output the line would have gone to, empty for a line before
// the first block or of a block that got no file; `text` is the line as read,
// without its line end. Tab, CR, LF and backslash are written \t \r \n \\ in
// every field.

#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>

#include "core/line_fates.h"
#include "chain/name_template.h"
#include "io/journal.h"
#include "io/line_reader.h"
#include "io/table_file.h"

namespace cifsplit {

class RemovedLog final : public LineFates {
public:
    // Creates `path` new, from the working folder; "-" writes to standard
    // output. Throws RunError.
    explicit RemovedLog(const std::string& path);
    RemovedLog(const RemovedLog&) = delete;
    RemovedLog& operator=(const RemovedLog&) = delete;

    // Listens to `input`, named `shown_input` in the rows, until end_input();
    // file names get `shown_folder` ("" or "DIR/") before them; `stem` is
    // the input's for {input} (an archive's member gives its own).
    void begin_input(LineReader& input, std::string_view shown_input, std::string_view stem,
                     std::string_view shown_folder);
    // Names the files by `names`, which must outlive the log and name a file
    // without its blocks (no {block}): a row is written before its file's last block is known.
    void name_by(const NameTemplate& names) { names_ = &names; }
    // Lists what still waits for a block's file as going nowhere, writes
    // everything out and stops listening. Throws RunError.
    void end_input();
    // Writes out the rows so far, but those of the files not yet made.
    // Throws RunError.
    void flush();
    // Writes out the rows and closes the file; the rows of files never made
    // are left out. Throws RunError.
    void close();
    // Removes the file: the run made no file. Nothing is written afterwards.
    void discard() { table_.discard(); }
    // The files made in the run so far (named, or gone for good), the first
    // `count` the log heard of: the rows of the others wait.
    void files_made(std::size_t count) { files_made_ = count; }
    // What flush writes goes to `journal` instead, as TableFile::hold_in says.
    void hold_in(Journal* journal, std::uint8_t stream) { table_.hold_in(journal, stream); }
    void write_out(std::string_view rows) { table_.write_out(rows); }
    // Forgets the current input, which failed: its rows not written out, and
    // those it counted. The run has created `files_created` files in all,
    // the input's too: the next file begun is the one after them.
    void forget_input(std::size_t files_created);
    // Where the rows of a file not yet made go once they pass what memory
    // holds: an unnamed temporary file in `folder`, named `shown_folder` in
    // reports.
    void spill_in(int folder, std::string_view shown_folder)
    {
        spill_folder_ = folder;
        spill_shown_.assign(shown_folder);
    }
    // Once the writer has made every file begun but the open one, and the
    // rows of the others are written out: the rows held, all of the open
    // file, go to that temporary file until it is made. Throws RunError.
    void spill_held();
    // The bytes of the rows not written out.
    std::size_t held() const { return table_.rows.size(); }
    // The rows listed so far, those waiting included.
    std::uint64_t rows() const { return rows_; }

    void kept() override;
    void removed(Reason reason) override;
    void hold() override;
    void held_kept() override;
    void held_removed(Reason reason) override;
    void block_start() override;
    void block_file(std::string_view name) override;
    void no_block_file() override;

private:
    // The head of each row from the file and input now.
    void set_head();
    // A row onto `to`, from byte `from` of the head (0, or without the file).
    [[gnu::always_inline]] void put_row(TableRows& to, std::size_t from, std::uint64_t line_number, Reason reason,
                                        std::string_view text);
    void add_row(std::uint64_t line_number, Reason reason, std::string_view text);
    // The rows that waited, now that the head names their file.
    void release_waiting();

    TableFile table_;

    LineReader* input_ = nullptr;
    std::string input_field_;  // the input's name, escaped, and a tab
    std::string folder_;
    std::string file_;  // the output being written, with its folder; "" for none
    // The fields before a row's line number, escaped, each with its tab, then
    // 16 zero bytes: copied sixteen bytes at a time.
    std::string head_;
    std::size_t file_field_size_ = 0;
    std::size_t head_size_ = 0;
    const NameTemplate* names_ = nullptr;  // none for the default names
    std::string input_stem_;
    std::string named_;

    // From a block's "data_" line until its file is known: that line, and
    // the rows after it without their first field.
    bool waiting_ = false;
    std::uint64_t block_line_number_ = 0;
    std::string block_line_;
    TableRows waiting_rows_;

    // Where in the table's rows those of each file not known to be made
    // begin, in order: a row never names a file that was not made.
    struct FileStart {
        std::size_t file;  // counted from 0 in the run
        std::size_t offset;
    };
    std::deque<FileStart> file_starts_;
    // The rows' first `bytes` are written out and gone.
    void forget_written(std::size_t bytes);
    std::size_t files_begun_ = 0;
    std::size_t files_made_ = 0;
    std::uint64_t rows_ = 0;
    std::uint64_t rows_before_input_ = 0;
    // The rows of one file not yet made, spilled: before its rows in memory.
    int spill_folder_ = AT_FDCWD;
    std::string spill_shown_;
    std::unique_ptr<Journal> spilled_;
    std::size_t spilled_file_ = 0;

    std::uint64_t held_number_ = 0;
    std::string held_text_;
};

}  // namespace cifsplit

/*
 * Turns the lines a run drops into table rows and holds back the rows of a file until that file is
 * known to be made. Between begin_input and end_input, rows go to the table's buffer or, from a
 * block's start until its file is known, to a second buffer without the file field. Naming the
 * file records where its rows start in the table's buffer, then moves the waiting rows there. A
 * flush writes up to the first start whose file is not yet made, so files must be numbered here in
 * step with the count given to files_made.
 */
#include "io/removed_log.h"

#include <array>
#include <cstring>

#include "io/errors.h"
#include "io/interrupt.h"
#include "io/table_file.h"

namespace cifsplit {

namespace {

constexpr std::string_view header_row = "file\tinput\tline\treason\ttext\n";
constexpr std::size_t write_size = 64 * 1024;
// Rows held back until a block's file is known; past this, the run ends.
constexpr std::size_t waiting_limit = std::size_t{64} << 20;

// Each reason's field and the tab after it, in a fixed width: one copy of the
// whole width, whatever the reason.
struct ReasonField {
    std::array<char, 32> bytes{};
    std::size_t size = 0;
};

constexpr auto reason_fields = [] {
    std::array<ReasonField, reason_names.size()> fields{};
    for (std::size_t i = 0; i < reason_names.size(); ++i) {
        for (const char c : reason_names[i])
            fields[i].bytes[fields[i].size++] = c;
        fields[i].bytes[fields[i].size++] = '\t';
    }
    return fields;
}();

// The + 1 is the tab, so the longest name that fits has 31 bytes.
static_assert([] {
    for (const std::string_view name : reason_names)
        if (name.size() + 1 > ReasonField{}.bytes.size())
            return false;
    return true;
}());

constexpr std::size_t padding = 16;

// `size` bytes copied sixteen at a time: `from` and `to` both have room up to
// the next multiple of sixteen.
[[gnu::always_inline]] inline char* copy_padded(char* to, const char* from, std::size_t size)
{
    // A size of 20 copies 32 bytes but returns to + 20, so the next field overwrites the 12
    // surplus bytes.
    for (std::size_t i = 0; i < size; i += padding)
        std::memcpy(to + i, from + i, padding);
    return to + size;
}

}  // namespace

RemovedLog::RemovedLog(const std::string& path) : table_(path, header_row)
{
    table_.rows.reserve(2 * write_size);
}

void RemovedLog::begin_input(LineReader& input, std::string_view shown_input, std::string_view stem,
                             std::string_view shown_folder)
{
    input_ = &input;
    input.keep_lines_as_read();
    input_field_.clear();
    append_tsv_field(input_field_, shown_input);
    input_field_ += '\t';
    folder_ = shown_folder;
    // The stem is kept just when a template is set, so name_by has to come before begin_input.
    if (names_)
        input_stem_.assign(stem);
    file_.clear();
    set_head();
    waiting_ = false;
    rows_before_input_ = rows_;
}

void RemovedLog::forget_input(std::size_t files_created)
{
    input_ = nullptr;
    waiting_ = false;
    waiting_rows_.clear();
    // This drops everything in the buffer, whichever input it came from.
    table_.rows.clear();
    file_starts_.clear();
    if (spilled_)
        spilled_->drop();
    // Later files must get numbers that still match the count flush compares them with.
    files_begun_ = files_created;
    rows_ = rows_before_input_;
}

void RemovedLog::end_input()
{
    if (waiting_)
        no_block_file();
    input_ = nullptr;
    flush();
}

void RemovedLog::spill_held()
{
    // With a single start at offset 0, everything in the buffer belongs to that one file;
    // otherwise nothing is moved. The start stays valid afterwards, as the emptied buffer fills
    // again from 0.
    if (file_starts_.size() != 1 || file_starts_.front().offset != 0 || table_.rows.empty())
        return;
    if (!spilled_)
        spilled_ = std::make_unique<Journal>(spill_folder_, spill_shown_);
    spilled_->add(0, table_.rows.view());
    table_.rows.clear();
    spilled_file_ = file_starts_.front().file;
}

void RemovedLog::flush()
{
    // Files count from 0, so file 3 is made once files_made_ is 4.
    while (!file_starts_.empty() && file_starts_.front().file < files_made_) {
        // Its first rows, spilled, come before those in memory, which begin it.
        if (spilled_ && !spilled_->empty() && spilled_file_ == file_starts_.front().file)
            spilled_->play([&](std::uint8_t, std::string_view rows) { table_.write_now(rows); });
        file_starts_.pop_front();
    }
    if (file_starts_.empty()) {
        table_.flush();
        return;
    }
    // With 900 bytes held, file 3 starting at 0 and file 4 at 500, a count of 4 drops the first
    // start and writes 500 bytes; file 4 then starts at 0 with 400 bytes left.
    const std::size_t ready = file_starts_.front().offset;
    if (ready == 0)
        return;
    const std::size_t before = table_.rows.size();
    try {
        table_.flush_front(ready);
    } catch (const Interrupted&) {
        // What went out is gone from the rows: the files' starts move with it.
        forget_written(before - table_.rows.size());
        throw;
    }
    forget_written(ready);
}

void RemovedLog::forget_written(std::size_t bytes)
{
    // Starts are in ascending order and `bytes` is at most the first one, so the subtraction
    // cannot wrap.
    for (FileStart& start : file_starts_)
        start.offset -= bytes;
}

void RemovedLog::close()
{
    flush();
    // TableFile::close flushes whatever the buffer still holds, so this has to come first.
    table_.rows.clear();  // those of files never made
    table_.close();
}

void RemovedLog::set_head()
{
    head_.clear();
    append_tsv_field(head_, file_);
    head_ += '\t';
    // For file "a.cif" and input "in.cif" this is 6 and head_size_ is 13; with no file it is 1,
    // the tab of an empty field.
    file_field_size_ = head_.size();
    head_ += input_field_;
    head_size_ = head_.size();
    head_.append(padding, '\0');
}

inline void RemovedLog::put_row(TableRows& to, std::size_t from, std::uint64_t line_number, Reason reason,
                                std::string_view text)
{
    const std::size_t head = head_size_ - from;
    const bool whole = text.size() <= TableRows::escaped_piece;
    // One request covers the worst case, including the surplus of the fixed-width copies, so the
    // writes below need no checks of their own.
    char* at = to.room(head + padding + number_room + 1 + ReasonField{}.bytes.size() +
                       (whole ? escaped_room(text.size()) + 1 : 0));
    at = copy_padded(at, head_.data() + from, head);
    at = put_number(at, line_number);
    *at++ = '\t';
    const ReasonField& field = reason_fields[static_cast<std::size_t>(reason)];
    std::memcpy(at, field.bytes.data(), field.bytes.size());
    at += field.size;
    if (whole) {
        at = escape_field(at, text);
        *at++ = '\n';
        to.commit(at);
        return;
    }
    // Appending a long text may move the buffer, and growing it carries over just the committed
    // bytes, so `at` must not be used after this.
    to.commit(at);
    to.append_escaped(text);
    to.append('\n');
}

void RemovedLog::add_row(std::uint64_t line_number, Reason reason, std::string_view text)
{
    ++rows_;
    if (waiting_) {
        put_row(waiting_rows_, file_field_size_, line_number, reason, text);
        if (waiting_rows_.size() > waiting_limit)
            throw InputError("the lines skipped after line " + std::to_string(block_line_number_) + " of '" +
                           shown_name(input_->name()) +
                           "' pass 64 MiB: too many to hold for the list of removed lines");
        return;
    }
    // Rows of a file not yet made stay after the flush, so the buffer can grow past write_size.
    put_row(table_.rows, 0, line_number, reason, text);
    if (table_.rows.size() >= write_size)
        flush();
}

void RemovedLog::kept()
{
    // Before the first block a written line has no file to go to.
    if (!waiting_ && file_.empty())
        add_row(input_->line_number(), Reason::before_first_block, input_->line_as_read());
}

void RemovedLog::removed(Reason reason) { add_row(input_->line_number(), reason, input_->line_as_read()); }

void RemovedLog::hold()
{
    // There is one slot: a second hold replaces the first. The text is copied because the input
    // may have moved on when the line's fate is decided.
    held_number_ = input_->line_number();
    held_text_.assign(input_->line_as_read());
}

void RemovedLog::held_kept()
{
    if (!waiting_ && file_.empty())
        add_row(held_number_, Reason::before_first_block, held_text_);
}

void RemovedLog::held_removed(Reason reason)
{
    add_row(held_number_, reason, held_text_);
}

void RemovedLog::block_start()
{
    file_.clear();
    set_head();
    waiting_ = true;
    block_line_number_ = input_->line_number();
    block_line_.assign(input_->line_as_read());
    // Rows still waiting are dropped here, so the block before must already have had block_file or
    // no_block_file.
    waiting_rows_.clear();
}

void RemovedLog::release_waiting()
{
    waiting_ = false;
    // The caller has set the head for the block's file, or for none, before this. The rows were
    // counted when they were added, so rows_ stays as it is.
    const std::string_view file_field(head_.data(), file_field_size_);
    std::string_view rows = waiting_rows_.view();
    while (!rows.empty()) {
        const std::size_t end = rows.find('\n') + 1;  // escaped fields hold no LF
        table_.rows.append(file_field);
        table_.rows.append(rows.substr(0, end));
        rows.remove_prefix(end);
        if (table_.rows.size() >= write_size)
            flush();
    }
    waiting_rows_.clear();
}

void RemovedLog::block_file(std::string_view name)
{
    file_ = folder_;
    if (names_) {
        names_->name(named_, number_of(name), {}, input_stem_);
        name = named_;
    }
    file_ += name;
    set_head();
    // Recorded before the waiting rows move, so that they fall behind this file's start. Each call
    // takes the next file number.
    file_starts_.push_back({files_begun_++, table_.rows.size()});
    release_waiting();
}

void RemovedLog::no_block_file()
{
    // Cleared before add_row, so the block's first line goes straight to the table, ahead of the
    // rows that waited, which keeps input order.
    waiting_ = false;
    file_.clear();
    set_head();
    add_row(block_line_number_, Reason::block_start, block_line_);
    release_waiting();
}

}  // namespace cifsplit

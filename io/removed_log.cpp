#include "io/removed_log.h"

#include "io/errors.h"
#include "io/table_file.h"

namespace cifsplit {

namespace {

constexpr std::string_view header_row = "file\tinput\tline\treason\ttext\n";
constexpr std::size_t write_size = 64 * 1024;
// Rows held back until a block's file is known; past this, the run ends.
constexpr std::size_t waiting_limit = std::size_t{64} << 20;

}  // namespace

RemovedLog::RemovedLog(const std::string& path) : table_(path, header_row)
{
    table_.rows.reserve(2 * write_size);
}

void RemovedLog::begin_input(LineReader& input, std::string_view shown_input, std::string_view shown_folder)
{
    input_ = &input;
    input.keep_lines_as_read();
    input_field_.clear();
    append_tsv_field(input_field_, shown_input);
    folder_ = shown_folder;
    if (names_)
        input_stem_ = input_stem(shown_input);
    file_.clear();
    waiting_ = false;
}

void RemovedLog::end_input()
{
    if (waiting_)
        no_block_file();
    input_ = nullptr;
    flush();
}

void RemovedLog::flush()
{
    table_.flush();
}

void RemovedLog::close()
{
    table_.close();
}

void RemovedLog::append_rest(std::string& to, std::uint64_t line_number, Reason reason, std::string_view text)
{
    to += input_field_;
    to += '\t';
    to += std::to_string(line_number);
    to += '\t';
    to += name_of(reason);
    to += '\t';
    append_tsv_field(to, text);
    to += '\n';
}

void RemovedLog::add_row(std::uint64_t line_number, Reason reason, std::string_view text)
{
    if (waiting_) {
        append_rest(waiting_rows_, line_number, reason, text);
        if (waiting_rows_.size() > waiting_limit)
            throw RunError("the lines skipped after line " + std::to_string(block_line_number_) + " of '" +
                           shown_name(input_->name()) +
                           "' pass 64 MiB: too many to hold for the list of removed lines");
        return;
    }
    append_tsv_field(table_.rows, file_);
    table_.rows += '\t';
    append_rest(table_.rows, line_number, reason, text);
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
    waiting_ = true;
    block_line_number_ = input_->line_number();
    block_line_.assign(input_->line_as_read());
    waiting_rows_.clear();
}

void RemovedLog::release_waiting(std::string_view file)
{
    waiting_ = false;
    std::string_view rows = waiting_rows_;
    while (!rows.empty()) {
        const std::size_t end = rows.find('\n') + 1;  // escaped fields hold no LF
        append_tsv_field(table_.rows, file);
        table_.rows += '\t';
        table_.rows += rows.substr(0, end);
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
    release_waiting(file_);
}

void RemovedLog::no_block_file()
{
    waiting_ = false;
    file_.clear();
    add_row(block_line_number_, Reason::block_start, block_line_);
    release_waiting({});
}

}  // namespace cifsplit

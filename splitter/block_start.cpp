// Block start and header carry-over: the steps of the chain that split the input
// into numbered files and copy a block's publication header into later blocks.

#include <cstdio>

#include "rules/item_values.h"
#include "rules/missing_values.h"
#include "rules/text_fields.h"
#include "splitter/errors.h"
#include "splitter/naming.h"
#include "splitter/splitter.h"

namespace cifsplit {

namespace {

// Bookkeeping lines right after "data_" that the new block does not keep.
constexpr std::string_view audit_items = "_audit";
constexpr std::string_view database_items = "_database";
// A block whose first kept line is chemical has no publication header of its own.
constexpr std::string_view chemical_start = "_chemical_";
constexpr std::string_view author_name_item = "_publ_author_name   ";
constexpr std::string_view author_address_item = "_publ_author_address";
constexpr std::string_view author_items = "_publ_author";

}  // namespace

Splitter::BlockStart Splitter::start_block()
{
    // The previous block is complete: close its file before reading on, so that
    // nothing that happens in these reads counts against it.
    output_.close();
    input_.read_within_rule(line_);
    while (line_.blank() || line_.begins_with(audit_items) || line_.begins_with(database_items)) {
        // A skipped name alone takes its value along; what is no value is tested here in turn.
        if (!line_.blank() && is_lone_data_name(line_)) {
            const ValueEnd end = drop_item_value(line_, input_, Comments::end_search);
            if (end == ValueEnd::end_of_input)
                input_.fail_at_end();
            if (end == ValueEnd::handed_back)
                continue;
        }
        input_.read_within_rule(line_);
    }
    const bool chemical = line_.begins_with(chemical_start);

    ++block_number_;
    const BlockName name(block_number_);
    output_.create(name.file_name());
    output_.write_line(name.header());
    for (const Line& inserted : insert_lines_)
        output_.write_line(inserted.all_columns());
    if (chemical)
        for (std::size_t i = 0; i < header_count_; ++i)
            output_.write_whole(header_buffer_[i]);
    loop_state_ = LoopState::before_atom_sites;

    if (chemical)
        return BlockStart::chemical;
    header_recording_ = true;
    header_count_ = 0;
    return BlockStart::with_own_header;
}

Outcome Splitter::first_line_rule()
{
    if (line_.text().find(unknown_mark) == std::string_view::npos)
        emit_line();
    return Outcome::read_next_line;
}

void Splitter::append_to_header(const Line& line)
{
    if (header_count_ == header_capacity) {
        // A failure to write what came before ends the run first, message and all.
        output_.wait_for_writes();
        std::fwrite(overflow_message.data(), 1, overflow_message.size(), console_);
        std::fflush(console_);
        throw HeaderOverflow();
    }
    header_buffer_[header_count_++] = line;
}

void Splitter::record_header_line()
{
    if (header_recording_)
        append_to_header(line_);
}

Outcome Splitter::author_name_rule()
{
    // The recorded author list gets back the "loop_" that the loop rules do not record.
    if (line_.begins_with(author_name_item))
        append_to_header(Line(loop_keyword));
    return Outcome::passed_on;
}

Outcome Splitter::author_address_rule()
{
    if (!line_.begins_with(author_address_item))
        return Outcome::passed_on;
    int semicolons = 0;
    for (;;) {
        input_.read_within_rule(line_);
        if (line_.blank() || line_.begins_with(author_items))
            continue;
        if (line_.column(1) == '_' || line_.begins_with(block_keyword))
            return Outcome::rerun_rules;
        if (line_.column(1) == text_field_delimiter) {
            semicolons = (semicolons + 1) % 2;
        } else if (semicolons == 0) {
            emit_line();
            record_header_line();
        }
    }
}

}  // namespace cifsplit

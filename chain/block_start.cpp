#include "chain/block_start.h"

#include <algorithm>
#include <string>
#include <utility>

#include "chain/block_name.h"
#include "chain/chosen_items.h"
#include "rules/item_suppression.h"
#include "rules/item_values.h"
#include "rules/missing_values.h"

namespace cifsplit {

namespace {

// Bookkeeping lines right after "data_" that the new block does not keep.
constexpr std::string_view audit_items = "_audit";
constexpr std::string_view database_items = "_database";
// A block whose first kept line is chemical has no publication header of its own.
constexpr std::string_view chemical_start = "_chemical_";
constexpr std::string_view author_items = "_publ_author";
// The one author loop that is cleaned: the names, then the addresses.
constexpr std::string_view author_names_before_address = "_publ_author_name\n_publ_author_address\n";

bool is_skipped_at_block_start(const Line& line)
{
    return line.blank() || line.begins_with(audit_items) || line.begins_with(database_items);
}

// The block's name as its "data_" line gives it.
std::string data_name_of(const Line& line)
{
    const std::string_view text = line.text();
    const std::size_t end = text.find_first_of(" \t");
    // A blank within the 80 columns ends it, also one past their last non-blank.
    if (end != std::string_view::npos || line.tail().empty() || text.size() < line_width)
        return std::string(text.substr(0, end));
    // It runs on past column 80.
    const std::string_view tail = line.tail();
    return std::string(line.all_columns()) + std::string(tail.substr(0, tail.find_first_of(" \t")));
}

void log_block(ChainState& state, const BlockName& file)
{
    if (state.log)
        state.log->block(file.file_name(), state.input.line_number(), data_name_of(state.line));
}

// Numbers the block and makes its file, with the header line and the inserted lines.
void open_block_file(ChainState& state, std::uint64_t data_line, std::string_view data_name)
{
    ++state.block_number;
    const BlockName name(state.block_number);
    if (!name.fits() && state.settings.header_line != HeaderLine::full)
        throw NumberTooWide(state.block_number);
    if (state.log)
        state.log->block(name.file_name(), data_line, data_name);
    state.output.create(name.file_name());
    if (LineFates* fates = state.input.fates())
        fates->block_file(name.file_name());
    state.output.write_line(state.settings.header_line == HeaderLine::fixed ? name.header() : name.plain_header());
    for (const std::string& inserted : state.settings.insert_lines)
        state.output.write_line(inserted);
}

// A line the user keeps among those skipped after "data_", written once the
// block's file has its first lines and any replayed header.
void hold_kept_line(ChainState& state)
{
    if (state.held_at_start.size() == header_capacity)
        throw HeaderOverflow("more than 500 kept lines after a data_ line");
    const std::size_t bytes = line_width + state.line.tail().size();
    if (state.held_bytes + bytes > header_byte_limit)
        throw HeaderOverflow("more than 64 MiB of kept lines after a data_ line");
    state.held_bytes += bytes;
    state.held_at_start.push_back(state.line);
    state.input.kept();
}

// Reads past the lines after "data_" that the block does not keep; a name
// alone takes its value along, and what is no value is tested in turn. False
// when the input ends there. A line there that the user keeps is held, with
// its value.
bool skip_bookkeeping(ChainState& state)
{
    if (!state.input.read(state.line))
        return false;
    while (is_skipped_at_block_start(state.line)) {
        if (!state.line.blank()) {
            const bool kept = state.settings.choices.decide(state.line.text()) == Choice::keep;
            if (kept)
                hold_kept_line(state);
            else
                state.input.removed(Reason::block_start);
            if (is_lone_data_name(state.line)) {
                const ValueEnd end =
                    kept ? take_item_value(state.line, state.input, Comments::end_search, [&] { hold_kept_line(state); })
                         : drop_item_value(state.line, state.input, Comments::end_search, Reason::block_start);
                if (end == ValueEnd::end_of_input)
                    return false;
                if (end == ValueEnd::handed_back)
                    continue;
            }
        }
        if (!state.input.read(state.line))
            return false;
    }
    return true;
}

void write_held_lines(ChainState& state)
{
    for (const Line& line : state.held_at_start)
        state.output.write_whole(line);
    state.held_at_start.clear();
    state.held_bytes = 0;
}

constexpr std::size_t header_first_room = 32;

void append_to_header(ChainState& state, const Line& line)
{
    if (state.header_count == header_capacity)
        throw HeaderOverflow("a publication header of more than 500 lines");
    const std::size_t bytes = line_width + line.tail().size();
    if (state.header_bytes + bytes > header_byte_limit)
        throw HeaderOverflow("a publication header of more than 64 MiB");
    state.header_bytes += bytes;
    if (state.header_count < state.header_buffer.size()) {
        Line& slot = state.header_buffer[state.header_count];
        // A slot keeps its storage for a line about as long, and no more, so
        // the header's memory follows the header held.
        if (slot.tail_capacity() > 2 * line.tail().size() + line_width)
            slot = Line();
        slot = line;
    } else {
        // Room for a usual header at first, then twice as much when full: a
        // page of the buffer costs a fault when first written, so a small
        // file's short header does not pay for 500 lines.
        if (state.header_buffer.empty())
            state.header_buffer.reserve(header_first_room);
        state.header_buffer.push_back(line);
    }
    ++state.header_count;
}

// Apart, so that the usual line, written with no header being recorded, pays a test alone.
[[gnu::noinline]] void record_kept_line(ChainState& state)
{
    if (!(state.choice == Choice::keep && state.kept_unrecorded))
        append_to_header(state, state.line);
}

void record_header_line(ChainState& state)
{
    if (state.header_recording) [[unlikely]]
        record_kept_line(state);
}

// The first kept line of a block without a header of its own does not go
// through the chain; the items the user chose are removed or kept as there.
Outcome first_line_rule(ChainState& state)
{
    switch (choose(state)) {
    case Choice::remove:
        return remove_item(state.line, state.input);
    case Choice::keep:
        state.output.write_whole(state.line);
        state.input.kept();
        if (is_lone_data_name(state.line) && keep_item_value(state, Comments::passed_over) == KeptValue::handed_back)
            return Outcome::rerun_rules;
        return Outcome::read_next_line;
    case Choice::none:
        break;
    }
    if (state.line.text().find(unknown_mark) == std::string_view::npos) {
        state.output.write_whole(state.line);
        state.input.kept();
    } else {
        state.input.removed(Reason::unknown_value);
    }
    return Outcome::read_next_line;
}

// The author list from its first non-blank line on: the names are written and
// recorded, the address fields and further author items dropped. The list
// ends at the next item or block, or where the input ends outside a field.
Outcome clean_author_list(ChainState& state)
{
    bool in_field = false;
    for (;;) {
        if (state.line.blank()) {
            // passed over
        } else if (state.line.begins_with(author_items)) {
            state.input.removed(Reason::author_address);
        } else if (state.line.column(1) == data_name_mark || state.line.begins_with(block_keyword)) {
            return Outcome::rerun_rules;
        } else if (state.line.column(1) == text_field_delimiter) {
            state.input.removed(Reason::author_address);
            in_field = !in_field;
        } else if (!in_field) {
            state.output.write_whole(state.line);
            state.input.kept();
            record_header_line(state);
        } else {
            state.input.removed(Reason::author_address);
        }
        if (in_field)
            state.input.read_within_rule(state.line);
        else if (!state.input.read(state.line))
            return Outcome::read_next_line;
    }
}

}  // namespace

Outcome start_block(ChainState& state)
{
    if (!state.line.begins_with(block_keyword))
        return Outcome::passed_on;
    if (state.header_recording) {
        // A block with no chemical item joins the next, its lines going on
        // into the current file; but one that has its atom sites is a
        // structure, and the next block starts a file of its own, with
        // nothing of the unfinished header replayed.
        if (state.loop_state == LoopState::before_atom_sites || state.line.in_text_field()) {
            log_block(state, BlockName(state.block_number));
            return Outcome::passed_on;
        }
        state.header_recording = false;
        state.header_count = 0;
        state.header_bytes = 0;
    }
    state.input.block_started();
    const std::uint64_t data_line = state.input.line_number();
    const std::string data_name = state.log ? data_name_of(state.line) : std::string();
    // The previous block is complete: close its file before reading on, so that
    // nothing that happens in these reads counts against it.
    state.output.close();
    if (LineFates* fates = state.input.fates())
        fates->block_start();
    // The input may end here, as a CIF may: the block gets no file, unless it
    // kept a line. The reader ends every read after its end, so the run ends
    // with the next one.
    if (!skip_bookkeeping(state)) {
        if (!state.held_at_start.empty()) {
            open_block_file(state, data_line, data_name);
            write_held_lines(state);
        } else if (LineFates* fates = state.input.fates()) {
            fates->no_block_file();
        }
        return Outcome::read_next_line;
    }
    const bool chemical = state.line.begins_with(chemical_start);
    open_block_file(state, data_line, data_name);
    // A second "data_" line right away is a block with nothing of its own.
    if (state.line.begins_with(block_keyword))
        log_block(state, BlockName(state.block_number));
    if (chemical)
        for (std::size_t i = 0; i < state.header_count; ++i)
            state.output.write_whole(state.header_buffer[i]);
    write_held_lines(state);
    state.loop_state = LoopState::before_atom_sites;

    if (chemical)
        return first_line_rule(state);
    state.header_recording = true;
    // Lines of older headers than the one given up go.
    state.header_buffer.resize(std::min(state.header_buffer.size(), state.header_count));
    state.header_count = 0;
    state.header_bytes = 0;
    return Outcome::passed_on;
}

Outcome chain_head(ChainState& state)
{
    if (state.line.begins_with(header_end))
        state.header_recording = false;
    return Outcome::passed_on;
}

Outcome author_name_rule(ChainState& state)
{
    // The recorded author list gets back the "loop_" that the loop rules do not record.
    if (state.line.begins_with(author_name_item))
        append_to_header(state, Line(loop_keyword));
    return Outcome::passed_on;
}

Outcome author_address_rule(ChainState& state)
{
    if (!state.line.begins_with(author_address_item))
        return Outcome::passed_on;
    if (state.line.is_loop_header_name()) {
        // Cleaned line by line, a loop with another column would lose that
        // column's fields with the addresses, and pair names with wrong values.
        if (state.input.loop_header_names() != author_names_before_address)
            return Outcome::passed_on;
        Line address = state.line;
        LineFates* const fates = state.input.fates();
        if (fates)
            fates->hold();
        do
            if (!state.input.read(state.line)) {
                if (fates)
                    fates->held_removed(Reason::author_address);
                return Outcome::read_next_line;
            }
        while (state.line.blank());
        if (state.line.is_loop_header_name()) {
            // A column after the addresses: the loop stays whole.
            std::swap(address, state.line);
            write_kept_line(state);
            std::swap(address, state.line);
            if (fates)
                fates->held_kept();
            return Outcome::rerun_rules;
        }
        if (fates)
            fates->held_removed(Reason::author_address);
        return clean_author_list(state);
    }
    state.input.removed(Reason::author_address);
    do
        if (!state.input.read(state.line))
            return Outcome::read_next_line;
    while (state.line.blank());
    return clean_author_list(state);
}

namespace {

// Inlined in keep_line, which is on the path of most lines, and called elsewhere.
[[gnu::always_inline]] inline void write_and_record(ChainState& state)
{
    state.output.write_whole(state.line);
    state.last_kept.note(state.line);
    record_header_line(state);
}

}  // namespace

void write_kept_line(ChainState& state) { write_and_record(state); }

Outcome keep_line(ChainState& state)
{
    write_and_record(state);
    state.input.kept();
    return Outcome::read_next_line;
}

}  // namespace cifsplit

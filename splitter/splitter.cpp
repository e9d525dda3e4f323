#include "splitter/splitter.h"

#include "rules/item_suppression.h"
#include "rules/missing_values.h"
#include "rules/space_group.h"
#include "rules/text_fields.h"
#include "rules/value_filters.h"

namespace cifsplit {

namespace {

// Recording of a block's publication header stops at its first chemical item.
constexpr std::string_view header_end = chemical_items;

// The first characters of every text that a step tests at a line's start: data
// names, comments, "loop_", "data_" and "END". Most lines of a block are loop
// rows that begin otherwise, and skip those steps.
constexpr std::array<bool, 256> begins_a_tested_text = [] {
    std::array<bool, 256> first{};
    for (const char c : {'_', comment_mark, loop_keyword[0], block_keyword[0], end_marker[0]})
        first[static_cast<unsigned char>(c)] = true;
    return first;
}();

}  // namespace

Splitter::Splitter(LineReader& input, OutputFiles& output, std::FILE* console,
                   std::int32_t first_number, const std::vector<Line>& insert_lines)
    : input_(input), output_(output), console_(console), insert_lines_(insert_lines),
      block_number_(std::int64_t{first_number} - 1)
{
}

void Splitter::run()
{
    input_.read_within_rule(line_);
    if (line_.blank() && !read_next_line()) {
        output_.close();
        return;
    }
    for (;;) {
        if (run_chain() == Outcome::rerun_rules)
            continue;
        if (!read_next_line())
            break;
    }
    output_.close();
}

bool Splitter::read_next_line()
{
    do {
        if (!input_.read(line_))
            return false;
    } while (line_.blank());
    return true;
}

Outcome Splitter::run_chain()
{
    if (line_.begins_with(block_keyword) && !header_recording_ &&
        start_block() == BlockStart::chemical)
        return first_line_rule();
    return run_from_chain_head();
}

// Each step either hands the line on or ends its turn; the order is the program's.
Outcome Splitter::run_from_chain_head()
{
    // `line_` keeps its trimmed length up to date itself.
    if (line_.begins_with(header_end))
        header_recording_ = false;

#define CIFSPLIT_STEP(rule)                                   \
    if (const Outcome outcome = (rule); outcome != Outcome::passed_on) \
        return outcome

    if (!begins_a_tested_text[static_cast<unsigned char>(line_.column(1))]) {
        // Only these steps can act on such a line. Each of them can only drop
        // it, so the cheapest goes first.
        CIFSPLIT_STEP(rejected_loop_rule(loop_state_));
        CIFSPLIT_STEP(not_measured_rule(line_));
        CIFSPLIT_STEP(value_keyword_rule(line_));
        CIFSPLIT_STEP(item_suppression_rule(line_, input_));
        return keep_line();
    }

    CIFSPLIT_STEP(space_group_rule(line_));
    CIFSPLIT_STEP(cell_angle_rule(line_));
    CIFSPLIT_STEP(chemical_missing_rule(line_));
    CIFSPLIT_STEP(density_missing_rule(line_));
    CIFSPLIT_STEP(not_measured_rule(line_));
    CIFSPLIT_STEP(value_keyword_rule(line_));
    CIFSPLIT_STEP(text_field_rule(line_, input_));
    CIFSPLIT_STEP(comment_rule(line_));
    CIFSPLIT_STEP(item_suppression_rule(line_, input_));
    CIFSPLIT_STEP(end_marker_rule(line_));
    CIFSPLIT_STEP(atom_loop_update(line_, loop_state_));
    CIFSPLIT_STEP(loop_screen_rule(line_, loop_state_, input_, output_));
    CIFSPLIT_STEP(rejected_loop_rule(loop_state_));
    CIFSPLIT_STEP(loop_header_rule(line_, saved_line_, input_, output_));
    CIFSPLIT_STEP(diffrn_standard_rule(line_));
    CIFSPLIT_STEP(author_name_rule());
    CIFSPLIT_STEP(author_address_rule());
    CIFSPLIT_STEP(atom_site_label_rule(line_, saved_line_, output_));
#undef CIFSPLIT_STEP
    return keep_line();
}

Outcome Splitter::keep_line()
{
    emit_line();
    saved_line_ = line_;
    record_header_line();
    return Outcome::read_next_line;
}

}  // namespace cifsplit

#include "chain/chosen_items.h"

#include "chain/block_start.h"
#include "rules/item_suppression.h"
#include "rules/loops.h"
#include "rules/text_fields.h"

namespace cifsplit {

namespace {

std::string_view first_name(std::string_view names) { return names.substr(0, names.find('\n')); }

// Whether the built-in lists remove the item of this name, or the loop it heads.
bool removed_by_name(std::string_view name)
{
    const Line line(name);
    return is_suppressed_item(line) || is_text_field_item(line) || line.begins_with(atom_type_items) ||
           line.begins_with(diffraction_standard_items) || line.begins_with(author_address_item);
}

}  // namespace

Choice choose(const ChainState& state)
{
    const Line& line = state.line;
    // Nothing is kept of a loop that is being dropped after the atom sites.
    if (state.loop_state == LoopState::rejecting && !ends_rejection(line))
        return Choice::none;
    const ItemChoices& choices = state.settings.choices;
    if (line.column(1) != data_name_mark || line.in_text_field()) {
        // A row of a loop headed by a kept name, a line of a text field in
        // it too, is kept with it until the loop ends: no rule takes it.
        // The reader marks such loops (mark_kept_loops).
        if (line.in_marked_loop())
            return Choice::keep;
        if (line.column(1) != data_name_mark)
            return Choice::none;
    }
    if (!line.is_loop_header_name())
        return choices.decide(line.text());
    const std::string_view names = state.input.loop_header_names();
    if (choices.decide(first_name(names)) == Choice::keep)
        return Choice::keep;
    return choices.decide(line.text()) == Choice::keep ? Choice::keep : Choice::none;
}

void mark_kept_loops(LineSource& input, const KeptLoops& kept)
{
    if (!kept.choices->keeps_any())
        return;
    input.mark_loops(
        [](const void* context, std::string_view first) {
            const auto& loops = *static_cast<const KeptLoops*>(context);
            if (loops.choices->decide(first) != Choice::keep)
                return false;
            loops.marked(loops.context);
            return true;
        },
        &kept);
}

bool kept_only_by_choice(const ChainState& state)
{
    const Line& line = state.line;
    if (line.column(1) == data_name_mark && !line.in_text_field() && !line.is_loop_header_name())
        return removed_by_name(line.text().substr(0, line.text().find_first_of(" \t")));
    const std::string_view names = state.input.loop_names();
    return names.empty() || removed_by_name(first_name(names));
}

Outcome requested_removal_rule(ChainState& state) { return remove_item(state.line, state.input); }

Outcome kept_item_rule(ChainState& state)
{
    write_kept_line(state);
    state.input.kept();
    // The end of input also asks for the next line; that read then fails and ends the run.
    return keep_item_value(state, Comments::passed_over) == KeptValue::handed_back ? Outcome::rerun_rules
                                                                                   : Outcome::read_next_line;
}

KeptValue keep_item_value(ChainState& state, Comments comments)
{
    const auto keep = [&state] {
        write_kept_line(state);
        state.input.kept();
    };
    switch (take_item_value(state.line, state.input, comments, keep)) {
    // "Dropped" here means taken line by line through `keep`, hence written.
    case ValueEnd::dropped:
        return KeptValue::written;
    case ValueEnd::handed_back:
        return KeptValue::handed_back;
    case ValueEnd::end_of_input:
        break;
    }
    return KeptValue::end_of_input;
}

}  // namespace cifsplit

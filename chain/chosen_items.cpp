/*
 * Looks up the user's choice for the current line and carries it out. A kept name is written
 * before its value is read, because both pass through the same `state.line`.
 */
#include "chain/chosen_items.h"

#include "chain/block_start.h"
#include "rules/item_suppression.h"

namespace cifsplit {

Choice choose(const ChainState& state)
{
    const Line& line = state.line;
    if (line.column(1) != data_name_mark)
        return Choice::none;
    const ItemChoices& choices = state.settings.choices;
    if (!line.is_loop_header_name())
        return choices.decide(line.text());
    if (state.loop_state == LoopState::rejecting)
        return Choice::none;
    const std::string_view names = state.input.loop_header_names();
    // Without a newline, find gives npos and substr takes the whole list as the first name.
    if (choices.decide(names.substr(0, names.find('\n'))) == Choice::keep)
        return Choice::keep;
    // A later column's own keep still counts, while its remove turns into none.
    return choices.decide(line.text()) == Choice::keep ? Choice::keep : Choice::none;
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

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
    if (choices.decide(names.substr(0, names.find('\n'))) == Choice::keep)
        return Choice::keep;
    return choices.decide(line.text()) == Choice::keep ? Choice::keep : Choice::none;
}

Outcome requested_removal_rule(ChainState& state) { return remove_item(state.line, state.input); }

Outcome kept_item_rule(ChainState& state)
{
    write_kept_line(state);
    state.input.kept();
    return keep_item_value(state, Comments::passed_over) == KeptValue::handed_back ? Outcome::rerun_rules
                                                                                   : Outcome::read_next_line;
}

KeptValue keep_item_value(ChainState& state, Comments comments)
{
    Line& line = state.line;
    for (;;) {
        if (!state.input.read(line))
            return KeptValue::end_of_input;
        if (line.blank())
            continue;
        if (line.column(1) != comment_mark)
            break;
        if (comments == Comments::end_search)
            return KeptValue::handed_back;
        state.input.removed(Reason::comment);
    }
    const auto keep = [&state] {
        write_kept_line(state);
        state.input.kept();
    };
    if (line.column(1) == text_field_delimiter) {
        keep();
        do {
            state.input.read_within_rule(line);
            if (!line.blank())
                keep();
        } while (line.column(1) != text_field_delimiter);
        return KeptValue::written;
    }
    if (!is_item_value(line))
        return KeptValue::handed_back;
    keep();
    return KeptValue::written;
}

}  // namespace cifsplit

#pragma once
// The steps of the chain for the items the user chose to remove or to keep.

#include "chain/chain_state.h"
#include "core/outcome.h"
#include "rules/item_values.h"

namespace cifsplit {

// What the user chose for the current line. A loop header name follows the
// loop's first: a loop headed by a kept name is kept whole, and a column is
// never taken out of a loop (its rows would pair names with wrong values);
// nothing is kept of a loop that is being dropped after the atom sites.
// A row of a loop headed by a kept name is kept too, until the loop ends:
// the reader marks such loops once mark_kept_loops() has asked it to.
Choice choose(const ChainState& state);
// `marked(context)` hears of each loop as the reader marks it; `kept` must
// outlive the reads.
struct KeptLoops {
    const ItemChoices* choices;
    void (*marked)(void* context);
    void* context;
};
void mark_kept_loops(LineSource& input, const KeptLoops& kept);

// Whether the line may be one that the user chose, or a row of a kept loop:
// for most lines one look tells that it is not.
inline bool may_be_chosen(const Line& line, const ItemChoices& choices)
{
    return line.in_marked_loop() ||
           (line.column(1) == data_name_mark && choices.may_begin(line.column(2), line.column(3)));
}

// Whether a line the user keeps is one that the built-in lists remove (or a
// line of a loop they remove): it is then not recorded for replay, so a kept
// item of one block never goes into another block's file.
bool kept_only_by_choice(const ChainState& state);

// A removed item goes as the item-name list removes one, with its value.
Outcome requested_removal_rule(ChainState& state);

// A kept data name alone on its line is written with its value on the lines
// after it, or its text field, untouched by the rules that remove lines.
Outcome kept_item_rule(ChainState& state);

enum class KeptValue {
    written,       // and the lines of it
    handed_back,   // `state.line` holds the next line, which is no value
    end_of_input,  // nothing came after the name
};

// Writes the value after a kept lone data name that was just written, as
// drop_item_value drops one (take_item_value): a text field whole.
KeptValue keep_item_value(ChainState& state, Comments comments);

}  // namespace cifsplit

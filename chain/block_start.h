#pragma once
// Block start and header carry-over: the steps of the chain that split the
// input into numbered files and copy a block's publication header into the
// blocks after it that have none of their own.

#include <exception>
#include <string_view>

#include "chain/chain_state.h"
#include "core/outcome.h"
#include "core/trigger.h"
#include "rules/missing_values.h"

namespace cifsplit {

inline constexpr std::string_view overflow_message = " ntm > 500...\n";
inline constexpr std::string_view author_name_item = "_publ_author_name   ";
inline constexpr std::string_view author_address_item = "_publ_author_address";
// Recording of a block's publication header stops at its first chemical item.
inline constexpr std::string_view header_end = chemical_items;

// A block's publication header grew past what is held for replay: 500 lines,
// or `header_byte_limit` bytes of them. What was written stays; the run ends
// with `overflow_message`.
class HeaderOverflow : public std::exception {
public:
    explicit HeaderOverflow(const char* reason) : reason_(reason) {}
    // Why, in the words of a report.
    const char* what() const noexcept override { return reason_; }

private:
    const char* reason_;
};

// On a "data_" line while no header is being recorded: starts the next
// numbered file. passed_on with the block's first kept line in `state.line`;
// for a block without a header of its own, that line is written here, or
// dropped when it holds "?" (read_next_line).
Outcome start_block(ChainState& state);
inline constexpr Trigger start_block_trigger = Trigger::beginning(block_keyword);

// Recording stops at a block's first chemical item.
Outcome chain_head(ChainState& state);
inline constexpr Trigger chain_head_trigger = Trigger::beginning(header_end);

Outcome author_name_rule(ChainState& state);
inline constexpr Trigger author_name_rule_trigger = Trigger::beginning(author_name_item);
Outcome author_address_rule(ChainState& state);
inline constexpr Trigger author_address_rule_trigger = Trigger::beginning(author_address_item);

// Writes the line, notes it as the last kept and records it: every line that
// comes this far.
Outcome keep_line(ChainState& state);
inline constexpr Trigger keep_line_trigger = Trigger::any_line();
// The same, for a line that is no longer the last one read: its fate is told apart.
void write_kept_line(ChainState& state);

}  // namespace cifsplit

#pragma once
// Block start and header carry-over: the steps of the chain that split the
// input into numbered files and copy a block's publication header into the
// blocks after it that have none of their own.

#include <exception>
#include <string_view>

#include "chain/chain_state.h"
#include "core/outcome.h"

namespace cifsplit {

inline constexpr std::string_view overflow_message = " ntm > 500...\n";
inline constexpr std::string_view author_name_item = "_publ_author_name   ";
inline constexpr std::string_view author_address_item = "_publ_author_address";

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

// Recording stops at a block's first chemical item.
Outcome chain_head(ChainState& state);

Outcome author_name_rule(ChainState& state);
Outcome author_address_rule(ChainState& state);

// Writes the line, keeps it as the saved line and records it.
Outcome keep_line(ChainState& state);

}  // namespace cifsplit

#include "chain/splitter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <string_view>
#include <utility>

#include "chain/block_start.h"
#include "chain/chosen_items.h"
#include "core/text_prefilter.h"
#include "core/trigger.h"
#include "rules/item_suppression.h"
#include "rules/loops.h"
#include "rules/missing_values.h"
#include "rules/space_group.h"
#include "rules/text_fields.h"
#include "rules/text_search.h"
#include "rules/value_filters.h"

namespace cifsplit {

namespace {

// Whether a line the user keeps meets the step: it does not meet those that
// judge a line by its name or its value to remove or rewrite it.
enum class KeptItems { meet, skip };

struct Step {
    // What a line is listed under in the record of removed lines when the step
    // ends its turn; none for a step that writes the line or lists its own.
    std::optional<Reason> listed;
    KeptItems kept_items;
    Trigger trigger;
    Outcome (*run)(ChainState&);
};

constexpr auto meet = KeptItems::meet;
constexpr auto skip = KeptItems::skip;
constexpr std::optional<Reason> itself = std::nullopt;

// The chain, in its order: each step hands the line on or ends its turn.
// A rule's trigger stands beside it, in its own header.
constexpr std::array chain{
    Step{itself, meet, start_block_trigger, start_block},
    Step{itself, meet, chain_head_trigger, chain_head},
    Step{itself, skip, space_group_rule_trigger, [](ChainState& s) { return space_group_rule(s.line); }},
    Step{itself, skip, cell_angle_rule_trigger, [](ChainState& s) { return cell_angle_rule(s.line); }},
    Step{Reason::unknown_value, skip, chemical_missing_rule_trigger,
         [](ChainState& s) { return chemical_missing_rule(s.line); }},
    Step{Reason::unknown_value, skip, density_missing_rule_trigger,
         [](ChainState& s) { return density_missing_rule(s.line); }},
    Step{Reason::not_measured, skip, not_measured_rule_trigger,
         [](ChainState& s) { return not_measured_rule(s.line); }},
    Step{Reason::stock_phrase, skip, value_keyword_rule_trigger,
         [](ChainState& s) { return value_keyword_rule(s.line); }},
    Step{itself, skip, text_field_rule_trigger,
         [](ChainState& s) { return text_field_rule(s.line, s.input); }},
    Step{Reason::comment, skip, comment_rule_trigger, [](ChainState& s) { return comment_rule(s.line); }},
    // Here an item the user removes goes (Splitter::run_chain).
    // item_suppression_rule, in its two parts.
    Step{itself, skip, suppressed_name_rule_trigger,
         [](ChainState& s) { return suppressed_name_rule(s.line, s.input); }},
    Step{Reason::stray_value, skip, value_search_rule_trigger,
         [](ChainState& s) { return value_search_rule(s.line); }},
    Step{Reason::end_marker, skip, end_marker_rule_trigger, [](ChainState& s) { return end_marker_rule(s.line); }},
    Step{itself, meet, atom_loop_update_trigger,
         [](ChainState& s) { return atom_loop_update(s.line, s.loop_state); }},
    Step{itself, meet, loop_screen_rule_trigger,
         [](ChainState& s) {
             return loop_screen_rule(s.line, s.loop_state, s.input, s.output, s.settings.choices);
         }},
    // A kept item after a dropped loop is not of that loop: choose() keeps none of its header names.
    Step{Reason::loop_after_sites, skip, rejected_loop_rule_trigger,
         [](ChainState& s) { return rejected_loop_rule(s.line, s.loop_state); }},
    Step{itself, meet, loop_header_rule_trigger,
         [](ChainState& s) {
             return loop_header_rule(s.line, s.last_kept, s.input, s.output, s.settings.choices);
         }},
    Step{Reason::standards, skip, diffrn_standard_rule_trigger,
         [](ChainState& s) { return diffrn_standard_rule(s.line); }},
    Step{itself, meet, author_name_rule_trigger, author_name_rule},
    Step{itself, skip, author_address_rule_trigger, author_address_rule},
    Step{itself, meet, atom_site_label_rule_trigger,
         [](ChainState& s) { return atom_site_label_rule(s.line, s.last_kept, s.output); }},
    // Here an item the user keeps is written, when it takes its value along.
    Step{itself, meet, keep_line_trigger, keep_line},
};
static_assert(chain.size() == 22);  // 21 steps, one of them in two parts
static_assert(chain.size() <= 32, "one bit a step");

constexpr std::uint32_t steps_where(auto keep)
{
    std::uint32_t steps = 0;
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (keep(chain[i]))
            steps |= std::uint32_t{1} << i;
    return steps;
}
// The steps a kept item meets.
constexpr std::uint32_t steps_for_kept_items = steps_where([](const Step& s) { return s.kept_items == meet; });
// The steps before the item-name list, which a removed item meets before it goes.
constexpr std::size_t item_list_step = 10;
static_assert(chain[item_list_step].trigger.leading[0]['_'] &&
              chain[item_list_step - 1].listed == Reason::comment);
constexpr std::uint32_t steps_before_item_list = (std::uint32_t{1} << item_list_step) - 1;
constexpr std::uint32_t keep_line_step = std::uint32_t{1} << (chain.size() - 1);

// For each of the leading columns and each character there, the steps (one
// bit each, in chain order) that it lets through.
constexpr LeadingSteps steps_by_leading_column = [] {
    LeadingSteps steps{};
    for (std::size_t col = 0; col < Trigger::leading_columns; ++col)
        for (std::size_t c = 0; c < 256; ++c)
            for (std::size_t i = 0; i < chain.size(); ++i)
                if (chain[i].trigger.leading[col][c])
                    steps[col][c] |= std::uint32_t{1} << i;
    return steps;
}();

// A bit past the chain's, set in a run's own table for the lines that begin
// as a data name when the user chose items: the others need no further look.
constexpr std::uint32_t data_name_bit = std::uint32_t{1} << 31;
static_assert(chain.size() < 31);
constexpr std::uint32_t all_steps = (std::uint32_t{1} << chain.size()) - 1;
static_assert(Trigger::leading_columns == 2, "choose_lines sets the bit by columns 1 and 2");

// The steps that look for texts anywhere in the line, and one search for all
// their texts, which tells in one pass over a line which of those steps can
// find something in it.
constexpr std::size_t searched_text_count = [] {
    std::size_t count = 0;
    for (const Step& step : chain)
        count += step.trigger.text_count;
    return count;
}();
struct SearchedTexts {
    std::array<std::string_view, searched_text_count> texts{};
    std::array<std::uint32_t, searched_text_count> step{};  // the step's bit, for each text
};
constexpr SearchedTexts searched = [] {
    SearchedTexts all;
    std::size_t count = 0;
    for (std::size_t i = 0; i < chain.size(); ++i)
        for (std::size_t t = 0; t < chain[i].trigger.text_count; ++t) {
            all.texts[count] = chain[i].trigger.texts[t];
            all.step[count++] = std::uint32_t{1} << i;
        }
    return all;
}();
// A whole object, not a member of one: a template argument must be, for some compilers.
constexpr auto searched_texts = searched.texts;
constexpr TextSearch<searched_texts> text_search;
// For the reader, which finds in each chunk the places where they may begin.
constexpr TextPrefilter searched_text_prefilter = make_text_prefilter(searched_texts);
// Its tables let through each text where it begins: a text missed there
// would leave its step out.
static_assert([] {
    for (const std::string_view text : searched_texts)
        if (text.size() >= TextPrefilter::width && !searched_text_prefilter.may_begin(text.data()))
            return false;
    return true;
}());

// The steps a line meets are told once, before the first of them, so a step
// that rewrites the line and passes it on must not make a searched text
// appear: the cell-angle rule writes "90." into a line that begins with
// "_cell_angle_", whose leading columns it leaves as they are (it writes after
// the name, or over its last character before a quote). A text could appear
// only where its characters agree with every written one they meet, at some
// shift.
constexpr bool could_appear_in(std::string_view written, std::string_view text)
{
    const auto w = static_cast<long>(written.size());
    const auto t = static_cast<long>(text.size());
    for (long shift = 1 - t; shift < w; ++shift) {
        bool agrees = true;
        for (long j = shift < 0 ? 0 : shift; j < w && j < shift + t; ++j)
            agrees = agrees && written[static_cast<std::size_t>(j)] == text[static_cast<std::size_t>(j - shift)];
        if (agrees)
            return true;
    }
    return false;
}
constexpr bool right_angle_makes_no_searched_text()
{
    for (const std::string_view text : searched.texts)
        if (could_appear_in(right_angle, text))
            return false;
    return true;
}
static_assert(right_angle_makes_no_searched_text());
static_assert(cell_angle_item.size() - 1 >= Trigger::leading_columns);

// The searching steps whose texts stand somewhere in the line: compared
// only where one may begin, when the reader has told.
std::uint32_t steps_finding_texts(const Line& line)
{
    std::uint32_t steps = 0;
    const auto found = [&](std::size_t text, std::size_t) {
        steps |= searched.step[text];
        return false;
    };
    if (line.text_starts_known()) {
        if ((line.text_starts_low() | line.text_starts_high()) != 0)
            text_search.find_at(line, line.text_starts_low(), line.text_starts_high(), line.trimmed_length(), found);
    } else if (line.trimmed_length() > 0) {
        text_search.find(line, 1, line.trimmed_length(), found);
    }
    return steps;
}

// Every line meets the last step, so no line falls through the chain.
static_assert(chain.back().run == keep_line);

template <std::size_t i>
Outcome run_step(ChainState& state)
{
    // A constant, so the rule is called directly and can be inlined.
    constexpr auto run = chain[i].run;
    const Outcome outcome = run(state);
    if constexpr (chain[i].listed.has_value()) {
        // A constant too: read at run time, the table would be kept, and each
        // rule called from its entry as well.
        constexpr Reason listed = *chain[i].listed;
        if (outcome == Outcome::read_next_line)
            state.input.removed(listed);
    }
    return outcome;
}

// Runs the steps `first` and on that are in `steps`, in order, until one ends the turn.
template <std::size_t first, std::size_t... i>
Outcome run_steps(ChainState& state, std::uint32_t steps, std::index_sequence<i...>)
{
    Outcome outcome = Outcome::passed_on;
    static_cast<void>(
        ((((steps >> (first + i)) & 1) == 0 || (outcome = run_step<first + i>(state)) == Outcome::passed_on) &&
         ...));
    return outcome;
}

// The steps that every line meets, whatever it holds, in chain order.
constexpr std::uint32_t every_line_steps = [] {
    std::uint32_t steps = 0;
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (chain[i].trigger.every_line())
            steps |= std::uint32_t{1} << i;
    return steps;
}();
static_assert(std::popcount(every_line_steps) == 2);
constexpr std::size_t first_every_line_step = std::countr_zero(every_line_steps);
constexpr std::size_t last_every_line_step = 31 - std::countl_zero(every_line_steps);

// Runs those two: most lines meet them alone, and need no pass over the
// other steps' bits.
Outcome run_every_line_steps(ChainState& state)
{
    if (const Outcome outcome = run_step<first_every_line_step>(state); outcome != Outcome::passed_on)
        return outcome;
    return run_step<last_every_line_step>(state);
}

}  // namespace

Splitter::Splitter(LineSource& input, OutputFiles& output, const ChainSettings& settings, BlockLog* log,
                   ChainPath path)
    : state_(input, output, settings, log), leading_steps_(steps_by_leading_column),
      kept_loops_{&settings.choices, [](void* splitter) { static_cast<Splitter*>(splitter)->choose_lines(true); },
                  this}
{
    // Every step lets every character through, so no line leaves one out.
    if (path == ChainPath::every_step)
        for (auto& column : leading_steps_)
            column.fill(all_steps);
    if (!settings.choices.empty())
        choose_lines(false);
    mark_kept_loops(input, kept_loops_);
    input.look_for_texts(searched_text_prefilter);
}

// Sets the bit of the lines that may be chosen: by their first two columns,
// each letting through what a chosen name may have there (the columns'
// steps are taken together), or every line, in a loop headed by a kept name.
void Splitter::choose_lines(bool every_line)
{
    every_line_chosen_ = every_line;
    const ItemChoices& choices = state_.settings.choices;
    for (std::size_t c = 0; c < 256; ++c) {
        const bool first = every_line || c == static_cast<unsigned char>(data_name_mark);
        const bool second = every_line || choices.may_have_second(static_cast<char>(c));
        leading_steps_[0][c] = first ? leading_steps_[0][c] | data_name_bit : leading_steps_[0][c] & ~data_name_bit;
        leading_steps_[1][c] = second ? leading_steps_[1][c] | data_name_bit : leading_steps_[1][c] & ~data_name_bit;
    }
}

void Splitter::run()
{
    state_.input.read_within_rule(state_.line);
    if (!state_.line.blank() || read_next_line()) {
        for (;;) {
            if (run_chain() == Outcome::rerun_rules)
                continue;
            if (!read_next_line())
                break;
        }
    }
    state_.output.close();
}

bool Splitter::read_next_line()
{
    do {
        if (!state_.input.read(state_.line))
            return false;
    } while (state_.line.blank());
    return true;
}

std::uint32_t Splitter::steps_by_leading_columns(const Line& line) const
{
    std::uint32_t steps = ~std::uint32_t{0};
    for (std::size_t col = 0; col < Trigger::leading_columns; ++col)
        steps &= leading_steps_[col][static_cast<unsigned char>(line.column(col + 1))];
    return steps;
}

Outcome Splitter::run_chain()
{
    // The block start hands on the block's first kept line, not the one it was
    // given; it searches no text, so the leading columns tell, and they are
    // looked up again only for the line it hands on.
    static_assert(!chain[0].trigger.text_count);
    std::uint32_t leading = steps_by_leading_columns(state_.line);
    if (leading & 1) {
        if (const Outcome outcome = run_step<0>(state_); outcome != Outcome::passed_on)
            return outcome;
        leading = steps_by_leading_columns(state_.line);
    }
    std::uint32_t steps = leading | steps_finding_texts(state_.line);
    // One chain serves runs with and without chosen items, so that each rule
    // is called, and inlined, in one place. Most lines are told apart from
    // the chosen ones by their leading columns; a choice holds for its turn.
    const bool may_be_chosen = leading & data_name_bit;
    if (may_be_chosen) [[unlikely]]
        steps = steps_for_choice(steps & ~data_name_bit);
    const Outcome outcome = steps == every_line_steps
                                ? run_every_line_steps(state_)
                                : run_steps<1>(state_, steps, std::make_index_sequence<chain.size() - 1>());
    if (may_be_chosen) [[unlikely]]
        return end_choice(outcome);
    return outcome;
}

Outcome Splitter::end_choice(Outcome outcome)
{
    // Only a chosen item gets through: its steps were left out.
    if (outcome == Outcome::passed_on)
        outcome = state_.choice == Choice::remove ? requested_removal_rule(state_) : kept_item_rule(state_);
    state_.choice = Choice::none;
    return outcome;
}

std::uint32_t Splitter::steps_for_choice(std::uint32_t steps)
{
    // A kept loop has ended, where the line is the last read: another may
    // begin only at a later read, which marks it.
    if (every_line_chosen_ && !state_.line.in_marked_loop())
        choose_lines(false);
    if (!may_be_chosen(state_.line, state_.settings.choices))
        return steps;
    state_.choice = choose(state_);
    switch (state_.choice) {
    case Choice::none:
        break;
    case Choice::remove:
        // It meets the steps before the item-name list, then goes in its place.
        if (!state_.line.is_loop_header_name())
            return steps & steps_before_item_list;
        state_.choice = Choice::none;
        break;
    case Choice::keep:
        // It meets no rule that drops a rejected loop's lines: the item ends the rejection.
        if (state_.loop_state == LoopState::rejecting)
            state_.loop_state = LoopState::screening;
        state_.kept_unrecorded = kept_only_by_choice(state_);
        // A lone name is written with its value in the place of keep_line.
        steps &= steps_for_kept_items;
        return is_lone_data_name(state_.line) ? steps & ~keep_line_step : steps;
    }
    return steps;
}

}  // namespace cifsplit

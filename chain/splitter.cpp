#include "chain/splitter.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "chain/block_start.h"
#include "chain/chosen_items.h"
#include "rules/item_suppression.h"
#include "rules/loops.h"
#include "rules/missing_values.h"
#include "rules/space_group.h"
#include "rules/text_fields.h"
#include "rules/text_search.h"
#include "rules/value_filters.h"

namespace cifsplit {

namespace {

// The lines a step can act on: those beginning with one of some characters,
// and those that may hold one of some texts anywhere.
struct Trigger {
    std::array<bool, 256> first{};
    std::array<std::string_view, 32> texts{};
    std::size_t text_count = 0;

    // A step that tests every line, whatever it holds.
    static constexpr Trigger any_line()
    {
        Trigger t;
        t.first.fill(true);
        return t;
    }
    // A step that tests lines beginning with one of these texts.
    template <typename... Texts>
    static constexpr Trigger beginning(const Texts&... texts)
    {
        Trigger t;
        (t.add_first(texts), ...);
        return t;
    }
    // A step that looks for the texts of these tables anywhere in the line.
    template <typename... Tables>
    static constexpr Trigger holding(const Tables&... tables)
    {
        Trigger t;
        (t.add_texts(tables), ...);
        return t;
    }
    template <typename... Tables>
    constexpr Trigger or_holding(const Tables&... tables) const
    {
        Trigger t = *this;
        (t.add_texts(tables), ...);
        return t;
    }

private:
    constexpr void add_first(char c) { first[static_cast<unsigned char>(c)] = true; }
    constexpr void add_first(std::string_view text) { add_first(text[0]); }
    template <typename Entry, std::size_t N>
    constexpr void add_first(const std::array<Entry, N>& table)
    {
        for (const Entry& entry : table)
            add_first(text_of(entry));
    }
    template <typename Entry, std::size_t N>
    constexpr void add_texts(const std::array<Entry, N>& table)
    {
        for (const Entry& entry : table)
            texts[text_count++] = text_of(entry);
    }
};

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

// The chain, in its order. Each step hands the line on or ends its turn.
constexpr std::array chain{
    Step{itself, meet, Trigger::beginning(block_keyword), start_block},
    Step{itself, meet, Trigger::beginning(chemical_items), chain_head},
    Step{itself, skip, Trigger::beginning(space_group_item), [](ChainState& s) { return space_group_rule(s.line); }},
    Step{itself, skip, Trigger::beginning(cell_angle_item), [](ChainState& s) { return cell_angle_rule(s.line); }},
    Step{Reason::unknown_value, skip, Trigger::beginning(chemical_items),
         [](ChainState& s) { return chemical_missing_rule(s.line); }},
    Step{Reason::unknown_value, skip, Trigger::beginning(density_items),
         [](ChainState& s) { return density_missing_rule(s.line); }},
    Step{Reason::not_measured, skip, Trigger::holding(not_measured_texts),
         [](ChainState& s) { return not_measured_rule(s.line); }},
    Step{Reason::stock_phrase, skip, Trigger::holding(value_keywords),
         [](ChainState& s) { return value_keyword_rule(s.line); }},
    Step{itself, skip, Trigger::beginning(text_field_items),
         [](ChainState& s) { return text_field_rule(s.line, s.input); }},
    Step{Reason::comment, skip, Trigger::beginning(comment_mark), [](ChainState& s) { return comment_rule(s.line); }},
    // Here an item the user removes goes (Splitter::run_chain).
    // item_suppression_rule, in its two parts.
    Step{itself, skip, Trigger::beginning(suppressed_prefixes),
         [](ChainState& s) { return suppressed_name_rule(s.line, s.input); }},
    Step{Reason::stray_value, skip, Trigger::holding(value_searches),
         [](ChainState& s) { return value_search_rule(s.line); }},
    Step{Reason::end_marker, skip, Trigger::beginning(end_marker), [](ChainState& s) { return end_marker_rule(s.line); }},
    Step{itself, meet, Trigger::beginning(atom_site_coordinates, loop_keyword),
         [](ChainState& s) { return atom_loop_update(s.line, s.loop_state); }},
    Step{itself, meet, Trigger::beginning(loop_keyword),
         [](ChainState& s) {
             return loop_screen_rule(s.line, s.loop_state, s.input, s.output, s.settings.choices);
         }},
    // A kept item after a dropped loop is not of that loop: choose() keeps none of its header names.
    Step{Reason::loop_after_sites, skip, Trigger::any_line(),
         [](ChainState& s) { return rejected_loop_rule(s.loop_state); }},
    Step{itself, meet, Trigger::beginning(loop_keyword),
         [](ChainState& s) {
             return loop_header_rule(s.line, s.saved_line, s.input, s.output, s.settings.choices);
         }},
    Step{Reason::standards, skip, Trigger::beginning(diffraction_standard_items),
         [](ChainState& s) { return diffrn_standard_rule(s.line); }},
    Step{itself, meet, Trigger::beginning(author_name_item), author_name_rule},
    Step{itself, skip, Trigger::beginning(author_address_item), author_address_rule},
    Step{itself, meet, Trigger::beginning(atom_site_label_item),
         [](ChainState& s) { return atom_site_label_rule(s.line, s.saved_line, s.output); }},
    // Here an item the user keeps is written, when it takes its value along.
    Step{itself, meet, Trigger::any_line(), keep_line},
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
static_assert(chain[item_list_step].trigger.first['_'] &&
              chain[item_list_step - 1].listed == Reason::comment);
constexpr std::uint32_t steps_before_item_list = (std::uint32_t{1} << item_list_step) - 1;
constexpr std::uint32_t keep_line_step = std::uint32_t{1} << (chain.size() - 1);

// For each first character, the steps (one bit each, in chain order) it can trigger.
constexpr std::array<std::uint32_t, 256> steps_by_first_character = [] {
    std::array<std::uint32_t, 256> steps{};
    for (std::size_t c = 0; c < 256; ++c)
        for (std::size_t i = 0; i < chain.size(); ++i)
            if (chain[i].trigger.first[c])
                steps[c] |= std::uint32_t{1} << i;
    return steps;
}();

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
constexpr TextSearch text_search(searched.texts);

// The steps a line meets are told once, before the first of them, so a step
// that rewrites the line and passes it on must not make a searched text
// appear: the cell-angle rule writes "90." into a line that begins with
// "_cell_angle_", whose first column it leaves as it is. A text could appear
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

// The searching steps whose texts stand somewhere in the line.
std::uint32_t steps_finding_texts(const Line& line)
{
    std::uint32_t steps = 0;
    if (line.trimmed_length() > 0)
        text_search.find(line, 1, line.trimmed_length(), [&](std::size_t text, std::size_t) {
            steps |= searched.step[text];
            return false;
        });
    return steps;
}

// Every line meets the last step, so no line falls through the chain.
static_assert(chain.back().run == keep_line);

std::uint32_t steps_for(const Line& line, ChainPath path)
{
    if (path == ChainPath::every_step)
        return ~std::uint32_t{0};
    return steps_by_first_character[static_cast<unsigned char>(line.column(1))] | steps_finding_texts(line);
}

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

}  // namespace

Splitter::Splitter(LineSource& input, OutputFiles& output, const ChainSettings& settings, BlockLog* log,
                   ChainPath path)
    : state_(input, output, settings, log), path_(path), chosen_(!settings.choices.empty())
{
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

Outcome Splitter::run_chain()
{
    // The block start hands on the block's first kept line, not the one it was
    // given; it searches no text, so its first character tells.
    static_assert(!chain[0].trigger.text_count);
    if (path_ == ChainPath::every_step || (steps_by_first_character[static_cast<unsigned char>(state_.line.column(1))] & 1)) {
        if (const Outcome outcome = run_step<0>(state_); outcome != Outcome::passed_on)
            return outcome;
    }
    std::uint32_t steps = steps_for(state_.line, path_);
    // One chain serves runs with and without chosen items, so that each rule
    // is called, and inlined, in one place.
    if (chosen_) [[unlikely]]
        steps = steps_for_choice(steps);
    const Outcome outcome = run_steps<1>(state_, steps, std::make_index_sequence<chain.size() - 1>());
    // Only a chosen item gets through: its steps were left out.
    if (outcome == Outcome::passed_on) [[unlikely]]
        return state_.choice == Choice::remove ? requested_removal_rule(state_) : kept_item_rule(state_);
    return outcome;
}

std::uint32_t Splitter::steps_for_choice(std::uint32_t steps)
{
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
        // A lone name is written with its value in the place of keep_line.
        steps &= steps_for_kept_items;
        return is_lone_data_name(state_.line) ? steps & ~keep_line_step : steps;
    }
    return steps;
}

}  // namespace cifsplit

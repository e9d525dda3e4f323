#include "rules/loops.h"

#include <optional>

#include "rules/item_suppression.h"

namespace cifsplit {

namespace {

// A loop or block that begins while a loop is being read ends that read:
// it is handed back, so it is never swallowed with the loop.
bool ends_loop_read(const Line& line)
{
    return line.begins_with(loop_keyword) || line.begins_with(block_keyword);
}

// Why a loop header read by loop_header_rule drops its loop, if it does: a
// kept first header keeps it, a removed one among its own headers drops it.
std::optional<Reason> drops_loop(const Line& line, bool first_header, bool in_own_headers,
                                 const ItemChoices& choices)
{
    const Choice choice = choices.decide(line.text());
    if (choice == Choice::keep && first_header)
        return std::nullopt;
    if (choice == Choice::remove && in_own_headers)
        return Reason::removed_loop;
    if (line.begins_with(atom_type_items))
        return Reason::atom_type_loop;
    if (line.begins_with(diffraction_standard_items))
        return Reason::standards;
    if (in_own_headers && is_suppressed_item(line))
        return Reason::removed_loop;
    return std::nullopt;
}

// The "loop_" line that a loop rule has read past, told once its fate is known.
class HeldLoopLine {
public:
    explicit HeldLoopLine(const LineSource& reader) : fates_(reader.fates())
    {
        if (fates_)
            fates_->hold();
    }
    void kept()
    {
        if (fates_)
            fates_->held_kept();
        fates_ = nullptr;
    }
    void removed(Reason reason)
    {
        if (fates_)
            fates_->held_removed(reason);
        fates_ = nullptr;
    }

private:
    LineFates* fates_;
};

}  // namespace

Outcome end_marker_rule(const Line& line)
{
    return line.begins_with(end_marker) ? Outcome::read_next_line : Outcome::passed_on;
}

Outcome atom_loop_update(const Line& line, LoopState& state)
{
    if (line.begins_with(atom_site_coordinates))
        state = LoopState::screening;
    if (line.begins_with(loop_keyword) && state == LoopState::rejecting)
        state = LoopState::screening;
    return Outcome::passed_on;
}

Outcome loop_screen_rule(Line& line, LoopState& state, LineSource& reader, LineSink& out,
                         const ItemChoices& choices)
{
    if (state != LoopState::screening || !line.begins_with(loop_keyword))
        return Outcome::passed_on;
    HeldLoopLine loop_line(reader);
    do
        reader.read_within_rule(line);
    while (line.blank());
    if (ends_loop_read(line)) {
        loop_line.removed(Reason::loop_without_names);
        return Outcome::rerun_rules;
    }
    const Choice choice = choices.decide(line.text());
    if (choice == Choice::keep ||
        (choice == Choice::none && (line.begins_with(bond_items) || line.begins_with(displacement_items)))) {
        out.write_line(loop_keyword);
        loop_line.kept();
        out.write_whole(line);
        reader.kept();
        return Outcome::read_next_line;
    }
    loop_line.removed(Reason::loop_after_sites);
    reader.removed(Reason::loop_after_sites);
    state = LoopState::rejecting;
    return Outcome::read_next_line;
}

bool ends_rejection(const Line& line)
{
    return line.column(1) == data_name_mark && !line.in_text_field() && !line.is_loop_header_name();
}

Outcome rejected_loop_rule(const Line& line, LoopState& state)
{
    if (state != LoopState::rejecting)
        return Outcome::passed_on;
    if (!ends_rejection(line))
        return Outcome::read_next_line;
    state = LoopState::screening;
    return Outcome::passed_on;
}

Outcome loop_header_rule(Line& line, LastKept& last_kept, LineSource& reader, LineSink& out,
                         const ItemChoices& choices)
{
    if (!line.begins_with(loop_keyword))
        return Outcome::passed_on;
    HeldLoopLine loop_line(reader);
    std::optional<Reason> drop_loop;  // why, once a header drops the loop
    bool first_header = true;
    bool in_own_headers = true;  // no data line read yet
    for (;;) {
        if (!reader.read(line)) {
            // A loop that is dropped may end the input, as a CIF may, but
            // not inside a text field.
            if (!drop_loop || reader.text_field_open())
                reader.fail_at_end();
            loop_line.removed(*drop_loop);
            return Outcome::read_next_line;
        }
        if (line.blank())
            continue;
        if (ends_loop_read(line)) {
            loop_line.removed(drop_loop.value_or(Reason::loop_without_names));
            return Outcome::rerun_rules;
        }
        if (const std::optional<Reason> reason = drops_loop(line, first_header, in_own_headers, choices)) {
            // A loop of items that are removed anyway would leave bare values behind.
            if (!drop_loop)
                drop_loop = reason;
            loop_line.removed(*drop_loop);
            reader.removed(*drop_loop);
            first_header = false;
            continue;
        }
        if (line.column(1) != '_') {
            // Rows with no header name before them go, whatever comes after.
            const Reason reason = drop_loop.value_or(Reason::loop_without_names);
            loop_line.removed(reason);
            reader.removed(reason);
            in_own_headers = false;
            continue;
        }
        break;
    }
    if (!drop_loop) {
        out.write_line(loop_keyword);
        loop_line.kept();
        last_kept.loop_or_atom_site = true;
    }
    return Outcome::rerun_rules;
}

Outcome diffrn_standard_rule(const Line& line)
{
    return line.begins_with(diffraction_standard_items) ? Outcome::read_next_line
                                                        : Outcome::passed_on;
}

Outcome atom_site_label_rule(const Line& line, LastKept last_kept, LineSink& out)
{
    // A label header right after another atom-site header is inside its loop already.
    if (line.begins_with(atom_site_label_item) && !last_kept.loop_or_atom_site)
        out.write_line(loop_keyword);
    return Outcome::passed_on;
}

}  // namespace cifsplit

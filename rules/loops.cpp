#include "rules/loops.h"

#include "rules/item_suppression.h"

namespace cifsplit {

namespace {

// A loop or block that begins while a loop is being read ends that read:
// it is handed back, so it is never swallowed with the loop.
bool ends_loop_read(const Line& line)
{
    return line.begins_with(loop_keyword) || line.begins_with(block_keyword);
}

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

Outcome loop_screen_rule(Line& line, LoopState& state, LineSource& reader, LineSink& out)
{
    if (state != LoopState::screening || !line.begins_with(loop_keyword))
        return Outcome::passed_on;
    do
        reader.read_within_rule(line);
    while (line.blank());
    if (ends_loop_read(line))
        return Outcome::rerun_rules;
    if (line.begins_with(bond_items) || line.begins_with(displacement_items)) {
        out.write_line(loop_keyword);
        out.write_whole(line);
        return Outcome::read_next_line;
    }
    state = LoopState::rejecting;
    return Outcome::read_next_line;
}

Outcome rejected_loop_rule(LoopState state)
{
    return state == LoopState::rejecting ? Outcome::read_next_line : Outcome::passed_on;
}

Outcome loop_header_rule(Line& line, LastKept& last_kept, LineSource& reader, LineSink& out)
{
    if (!line.begins_with(loop_keyword))
        return Outcome::passed_on;
    bool drop_loop = false;
    bool in_own_headers = true;  // no data line read yet
    for (;;) {
        reader.read_within_rule(line);
        if (line.blank())
            continue;
        if (ends_loop_read(line))
            return Outcome::rerun_rules;
        if (line.begins_with(atom_type_items) || line.begins_with(diffraction_standard_items) ||
            (in_own_headers && is_suppressed_item(line))) {
            // A loop of items that are removed anyway would leave bare values behind.
            drop_loop = true;
            continue;
        }
        if (line.column(1) != '_') {
            in_own_headers = false;
            continue;
        }
        break;
    }
    if (!drop_loop) {
        out.write_line(loop_keyword);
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

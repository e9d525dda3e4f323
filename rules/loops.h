#pragma once
// Which loops survive: atom-type and diffraction-standard loops are dropped, and
// after the atom-site coordinates only the displacement and bond-length loops stay.

#include <string_view>

#include "core/outcome.h"
#include "core/line.h"
#include "core/line_source.h"
#include "core/line_sink.h"
#include "core/trigger.h"
#include "rules/item_choices.h"

namespace cifsplit {

// Where the block stands in its loops; only these three values occur.
enum class LoopState {
    before_atom_sites = 0,  // loops are judged by their headers
    screening = 1,          // after the atom-site coordinates: each loop is screened
    rejecting = 3,          // a screened-out loop: its lines are dropped, up to the next item
};

inline constexpr std::string_view end_marker = "END";
inline constexpr std::string_view atom_site_coordinates = "_atom_site_fract_x";
inline constexpr std::string_view bond_items = "_geom_bond_";
inline constexpr std::string_view displacement_items = "_atom_site_aniso_";
inline constexpr std::string_view atom_type_items = "_atom_type";
inline constexpr std::string_view diffraction_standard_items = "_diffrn_standard";
inline constexpr std::string_view atom_site_label_item = "_atom_site_label";
inline constexpr std::string_view atom_site_items = "_atom_site_";

// What the atom-site label rule needs of the last line kept: whether it begins
// with "loop_" or "_atom_site_". Kept as that, not as a copy of the line.
struct LastKept {
    bool loop_or_atom_site = false;

    void note(const Line& line)
    {
        loop_or_atom_site = line.begins_with(loop_keyword) || line.begins_with(atom_site_items);
    }
};

Outcome end_marker_rule(const Line& line);
inline constexpr Trigger end_marker_rule_trigger = Trigger::beginning(end_marker);
Outcome atom_loop_update(const Line& line, LoopState& state);
inline constexpr Trigger atom_loop_update_trigger = Trigger::beginning(atom_site_coordinates, loop_keyword);
// A loop whose first header name the user keeps is kept, and one whose first
// header name the user removes is dropped, whatever the built-in lists say.
Outcome loop_screen_rule(Line& line, LoopState& state, LineSource& reader, LineSink& out,
                         const ItemChoices& choices = no_choices);
inline constexpr Trigger loop_screen_rule_trigger = Trigger::beginning(loop_keyword);
// A data name outside text fields, after the rejected loop's values have
// begun, is the next item: the rejection ends there.
bool ends_rejection(const Line& line);
// Every line, since the lines of a rejected loop are any lines.
Outcome rejected_loop_rule(const Line& line, LoopState& state);
inline constexpr Trigger rejected_loop_rule_trigger = Trigger::any_line();
// Notes the "loop_" it writes in `last_kept`.
Outcome loop_header_rule(Line& line, LastKept& last_kept, LineSource& reader, LineSink& out,
                         const ItemChoices& choices = no_choices);
inline constexpr Trigger loop_header_rule_trigger = Trigger::beginning(loop_keyword);
Outcome diffrn_standard_rule(const Line& line);
inline constexpr Trigger diffrn_standard_rule_trigger = Trigger::beginning(diffraction_standard_items);
Outcome atom_site_label_rule(const Line& line, LastKept last_kept, LineSink& out);
inline constexpr Trigger atom_site_label_rule_trigger = Trigger::beginning(atom_site_label_item);

}  // namespace cifsplit

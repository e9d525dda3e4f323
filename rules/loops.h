#pragma once
// Which loops survive: atom-type and diffraction-standard loops are dropped, and
// after the atom-site coordinates only the displacement and bond-length loops stay.

#include <string_view>

#include "core/outcome.h"
#include "core/line.h"
#include "core/line_source.h"
#include "core/line_sink.h"
#include "rules/item_choices.h"

namespace cifsplit {

// Where the block stands in its loops; only these three values occur.
enum class LoopState {
    before_atom_sites = 0,  // loops are judged by their headers
    screening = 1,          // after the atom-site coordinates: each loop is screened
    rejecting = 3,          // a screened-out loop: its lines are dropped
};

inline constexpr std::string_view end_marker = "END";
inline constexpr std::string_view atom_site_coordinates = "_atom_site_fract_x";
inline constexpr std::string_view bond_items = "_geom_bond_";
inline constexpr std::string_view displacement_items = "_atom_site_aniso_";
inline constexpr std::string_view atom_type_items = "_atom_type";
inline constexpr std::string_view diffraction_standard_items = "_diffrn_standard";
inline constexpr std::string_view atom_site_label_item = "_atom_site_label";
inline constexpr std::string_view atom_site_items = "_atom_site_";

Outcome end_marker_rule(const Line& line);
Outcome atom_loop_update(const Line& line, LoopState& state);
// A loop whose first header name the user keeps is kept, and one whose first
// header name the user removes is dropped, whatever the built-in lists say.
Outcome loop_screen_rule(Line& line, LoopState& state, LineSource& reader, LineSink& out,
                         const ItemChoices& choices = no_choices);
Outcome rejected_loop_rule(LoopState state);
// Sets `saved_line` to "loop_" when it writes one.
Outcome loop_header_rule(Line& line, Line& saved_line, LineSource& reader, LineSink& out,
                         const ItemChoices& choices = no_choices);
Outcome diffrn_standard_rule(const Line& line);
Outcome atom_site_label_rule(const Line& line, const Line& saved_line, LineSink& out);

}  // namespace cifsplit

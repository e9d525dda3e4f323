#pragma once
// Lines that say a value was not measured, or that name one of a fixed set of
// programs, instruments and stock phrases, are dropped wherever they stand.

#include <array>
#include <string_view>

#include "core/outcome.h"
#include "core/line.h"
#include "core/trigger.h"

namespace cifsplit {

inline constexpr std::array<std::string_view, 4> not_measured_texts{
    "not measured", "Not measured", "not_measured", "Not_measured",
};

inline constexpr std::array<std::string_view, 24> value_keywords{
    "SHELX",         "xtal",          "Xtal",           "XTAL",           "rigaku",
    "Rigaku",        "TEXSAN",        "PLATON",         "PLUTON",         "ORTEP",
    "SIR92",         "SIR97",         "CRYSTALS",       "MSC/AFC",        "AFC/MSC",
    "NRCVAX",        "CAMERON",       "flotation",      "empirical via",  "international",
    "International", "not determined", "Not determined", "H atoms riding",
};

// A not-measured text counts only from column 5 on.
inline constexpr std::size_t not_measured_first_column = 5;

Outcome not_measured_rule(const Line& line);
inline constexpr Trigger not_measured_rule_trigger = Trigger::holding(not_measured_texts);
Outcome value_keyword_rule(const Line& line);
inline constexpr Trigger value_keyword_rule_trigger = Trigger::holding(value_keywords);

}  // namespace cifsplit

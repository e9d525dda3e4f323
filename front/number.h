#pragma once
// A whole number as both fronts take it: from an answer or an option's value.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cifsplit {

// A text that is no number the program takes. Its message is about the text
// alone ("'x' is not a whole number", "'x' is out of range"): each front says
// where it came from.
class NumberError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Blanks around it, an optional sign; empty means 0. A NumberError when it is
// no whole number, or outside 32 bits.
std::int32_t parse_number(std::string_view text);

}  // namespace cifsplit

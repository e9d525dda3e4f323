#pragma once
// Texts that the tests of every layer build.

#include <cstddef>
#include <string>

namespace cifsplit::testing {

// `n` blanks, to pad a text to a column.
inline std::string blanks(std::size_t n) { return std::string(n, ' '); }

}  // namespace cifsplit::testing

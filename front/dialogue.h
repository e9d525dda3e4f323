#pragma once
// The questions at the start of a run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chain/block_name.h"
#include "front/run.h"

namespace cifsplit {

inline constexpr std::string_view name_prompt = " Enter name of multiple CIF (no extension) :";
inline constexpr std::string_view first_number_prompt = " Enter number of first output cif files) :";
inline constexpr std::string_view insert_count_prompt = " Enter number of lines to add after data_ :";
inline constexpr std::string_view insert_line_label = " Enter lines";

struct Answers {
    std::string input_file_name;
    SplitSettings settings;
};

inline constexpr std::size_t name_field_width = 40;
// The longest name the dialogue takes: with ".cif" it fills the 40-column field.
inline constexpr std::size_t longest_name = name_field_width - cif_extension.size();

// The answer without the blanks around it, then ".cif". An answer whose last
// non-blank character stands past column 36 (leading blanks count) would not
// fit with its extension: a RunError, not a cut name that opens another file;
// so is an answer that holds a NUL byte.
std::string input_file_name(std::string_view answer);

// Asks the questions on the descriptor `out` and reads the answers from `in`. An empty
// optional when the first answer is "0" or blank: the user chose to stop.
std::optional<Answers> run_dialogue(int in, int out);

}  // namespace cifsplit

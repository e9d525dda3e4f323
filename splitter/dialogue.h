#pragma once
// The questions at the start of a run.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "splitter/line.h"

namespace cifsplit {

inline constexpr std::string_view name_prompt = " Enter name of multiple CIF (no extension) :";
inline constexpr std::string_view first_number_prompt = " Enter number of first output cif files) :";
inline constexpr std::string_view insert_count_prompt = " Enter number of lines to add after data_ :";
inline constexpr std::string_view insert_line_label = " Enter lines";

struct Answers {
    std::string input_file_name;
    std::int32_t first_number = 0;
    // Each written with all 80 columns after every block header.
    std::vector<Line> insert_lines;
};

// Asks the questions on `out` and reads the answers from `in`. An empty
// optional when the first answer is "0" or blank: the user chose to stop.
std::optional<Answers> run_dialogue(std::FILE* in, std::FILE* out);

// A numeric answer: blanks around it, an optional sign; empty means 0.
std::int32_t parse_number(std::string_view answer);

}  // namespace cifsplit

#pragma once
// How the input file and the numbered output files are named.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "splitter/line.h"

namespace cifsplit {

inline constexpr std::size_t name_field_width = 40;
inline constexpr std::size_t number_field_width = 7;
inline constexpr std::string_view cif_extension = ".cif";

// The longest name the dialogue takes: with ".cif" it fills the 40-column field.
inline constexpr std::size_t longest_name = name_field_width - cif_extension.size();

// The answer without the blanks around it, then ".cif". An answer whose last
// non-blank character stands past column 36 (leading blanks count) would not
// fit with its extension: a RunError, not a cut name that opens another file.
std::string input_file_name(std::string_view answer);

// A block's number as the header line and the file name show it.
class BlockName {
public:
    explicit BlockName(std::int64_t number);

    // The number right-aligned in 7 columns, or seven asterisks when it needs more.
    std::string_view number_field() const { return {header_.data() + block_keyword.size(), number_field_width}; }
    // "data_" and the 7 columns of the number field: the block's first line.
    std::string_view header() const { return {header_.data(), header_.size()}; }
    // The number without its blanks, then ".cif".
    std::string_view file_name() const { return {file_name_.data(), file_name_length_}; }

private:
    std::array<char, 5 + number_field_width> header_;
    std::array<char, number_field_width + 4> file_name_;
    std::size_t file_name_length_ = 0;
};

}  // namespace cifsplit

#pragma once
// How the numbered output files and their header lines are named.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "core/line.h"

namespace cifsplit {

inline constexpr std::size_t number_field_width = 7;
inline constexpr std::string_view cif_extension = ".cif";

// A block's number as the header line and the file name show it.
class BlockName {
public:
    explicit BlockName(std::int64_t number);

    // Whether the number fits the 7 columns of the fixed header line.
    bool fits() const { return fits_; }
    // "data_" and the number right-aligned in 7 columns, or seven asterisks
    // when it needs more: the block's first line.
    std::string_view header() const { return {header_.data(), header_.size()}; }
    // "data_" and the number in full, without blanks: a header that strict CIF readers take.
    std::string_view plain_header() const { return {plain_header_.data(), plain_header_length_}; }
    // The number in full, then ".cif".
    std::string_view file_name() const { return {file_name_.data(), file_name_length_}; }

private:
    bool fits_ = true;
    std::array<char, block_keyword.size() + number_field_width> header_;
    static constexpr std::size_t longest_number = 20;  // -9223372036854775808
    std::array<char, block_keyword.size() + longest_number> plain_header_;
    std::size_t plain_header_length_ = 0;
    std::array<char, longest_number + cif_extension.size()> file_name_;
    std::size_t file_name_length_ = 0;
};

// A block whose number needs more than the 7 columns: it would be named with
// asterisks, and the next such block would find that name taken.
class NumberTooWide : public std::runtime_error {
public:
    explicit NumberTooWide(std::int64_t number);
};

}  // namespace cifsplit

/*
 * Turns a block number into fixed-array texts: a header with the number right-aligned, a file name
 * and an unpadded header, plus a flag telling whether the number fits its columns.
 */
#include "chain/block_name.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace cifsplit {

BlockName::BlockName(std::int64_t number)
{
    std::copy(block_keyword.begin(), block_keyword.end(), header_.begin());
    char* field = header_.data() + block_keyword.size();
    // The longest std::int64_t takes 20 characters, sign included, so the conversion cannot run
    // out of room and ec goes unchecked.
    std::array<char, 24> digits;
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    const auto length = static_cast<std::size_t>(end - digits.data());
    fits_ = length <= number_field_width;
    if (!fits_) {
        std::fill_n(field, number_field_width, '*');
    } else {
        // In a field of 7, 42 gets five blanks before its digits.
        std::fill_n(field, number_field_width - length, ' ');
        std::copy(digits.data(), end, field + number_field_width - length);
    }
    // The file name and plain header take the full number even when the aligned field holds only
    // stars.
    const std::string_view shown(digits.data(), length);
    auto out = std::copy(shown.begin(), shown.end(), file_name_.begin());
    out = std::copy(cif_extension.begin(), cif_extension.end(), out);
    file_name_length_ = static_cast<std::size_t>(out - file_name_.begin());
    out = std::copy(block_keyword.begin(), block_keyword.end(), plain_header_.begin());
    out = std::copy(shown.begin(), shown.end(), out);
    plain_header_length_ = static_cast<std::size_t>(out - plain_header_.begin());
}

NumberTooWide::NumberTooWide(std::int64_t number)
    : std::runtime_error("block number " + std::to_string(number) + " does not fit in " +
                         std::to_string(number_field_width) + " columns")
{
}

}  // namespace cifsplit

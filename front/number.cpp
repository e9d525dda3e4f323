/*
 * Takes the sign off a trimmed text, checks that only digits remain, and reads them in 64 bits
 * before narrowing to 32.
 */
#include "front/number.h"

#include <charconv>

#include "core/line.h"
#include "io/errors.h"

namespace cifsplit {

std::int32_t parse_number(std::string_view text)
{
    std::string_view digits = trim_blanks(text);
    if (digits.empty())
        return 0;
    const bool negative = digits.front() == '-';
    if (negative || digits.front() == '+')
        digits.remove_prefix(1);
    // This refuses a lone sign too, and "+-5", whose minus from_chars would accept.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        throw NumberError("'" + shown_name(text) + "' is not a whole number");
    // Read as a wider type so that -2147483648 has its magnitude.
    std::int64_t magnitude = 0;
    const std::errc read = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude).ec;
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Digits past 64 bits leave magnitude at 0, which is in range, so the error code must be
    // tested too.
    if (read != std::errc() || value < INT32_MIN || value > INT32_MAX)
        throw NumberError("'" + shown_name(text) + "' is out of range");
    return static_cast<std::int32_t>(value);
}

}  // namespace cifsplit

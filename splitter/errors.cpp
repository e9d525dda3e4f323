/*
 * Builds the one-line error for a failed file operation; err is passed by value, so the string
 * building cannot disturb it.
 */
#include "splitter/errors.h"

#include <cstring>

namespace cifsplit {

RunError io_error(std::string_view what, std::string_view file, int err)
{
    std::string message = "cannot ";
    message += what;
    message += " '";
    message += file;
    message += "': ";
    message += std::strerror(err);
    return RunError(message);
}

}  // namespace cifsplit

#include "io/errors.h"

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

void report(std::FILE* errors, std::string_view message)
{
    std::fprintf(errors, "cifsplit: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(errors);
}

}  // namespace cifsplit

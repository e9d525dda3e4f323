#include "io/table_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "io/errors.h"

namespace cifsplit {

TableFile::TableFile(const std::string& path, std::string_view header_row) : rows(header_row)
{
    if (path == "-") {
        fd_ = STDOUT_FILENO;
        shown_ = standard_output_report;
        return;
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw io_error("create", path, errno);
    owns_fd_ = true;
    shown_ = path;
}

TableFile::~TableFile()
{
    if (owns_fd_)
        ::close(fd_);
}

void TableFile::flush()
{
    if (failed_)
        return;
    try {
        write_all(fd_, rows, shown_);
    } catch (const RunError&) {
        failed_ = true;
        throw;
    }
    rows.clear();
}

void TableFile::close()
{
    flush();
    if (owns_fd_) {
        owns_fd_ = false;
        if (::close(fd_) != 0)
            throw io_error("close", shown_, errno);
    }
}

}  // namespace cifsplit

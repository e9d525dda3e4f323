/*
 * Gathers table rows in memory and writes them to standard output or to a file created here. Only
 * a created file is owned, so close() and discard() leave standard output open.
 */
#include "io/table_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/errors.h"
#include "io/interrupt.h"

namespace cifsplit {

TableFile::TableFile(const std::string& path, std::string_view header_row) : rows(header_row)
{
    if (path == "-") {
        fd_ = STDOUT_FILENO;
        shown_ = standard_output_report;
        return;
    }
    // O_EXCL turns an existing path into an error, so an earlier table is not overwritten.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw io_error("create", path, errno);
    owns_fd_ = true;
    shown_ = path;
    path_ = path;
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
    // Shrinks as bytes go out: if an interrupt leaves 30 of 100 bytes here, the first 70 are
    // erased from `rows`.
    std::string_view rest = rows;
    try {
        write_all(fd_, rest, shown_);
    } catch (const RunError&) {
        failed_ = true;
        throw;
    } catch (const Interrupted&) {
        // What went out is not written again.
        rows.erase(0, rows.size() - rest.size());
        throw;
    }
    rows.clear();
}

void TableFile::close()
{
    flush();
    if (owns_fd_) {
        // Given up before closing, so the destructor does not close the descriptor again after a
        // throw.
        owns_fd_ = false;
        if (::close(fd_) != 0)
            throw io_error("close", shown_, errno);
    }
}

void TableFile::discard()
{
    if (!owns_fd_)
        return;
    // Only the file made here: not one that has taken its name since.
    struct stat made {}, named {};
    if (::fstat(fd_, &made) == 0 && ::lstat(path_.c_str(), &named) == 0 && made.st_dev == named.st_dev &&
        made.st_ino == named.st_ino)
        ::unlink(path_.c_str());
    owns_fd_ = false;
    ::close(fd_);
}

}  // namespace cifsplit

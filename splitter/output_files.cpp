/*
 * Gathers lines in a buffer and writes them to the one open file when the next line does not fit
 * or the file is closed. A descriptor of -1 means no file is open, and lines are then dropped.
 * Creating a file closes the previous one first.
 */
#include "splitter/output_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "splitter/errors.h"
#include "splitter/interrupt.h"

namespace cifsplit {

DiskFiles::~DiskFiles()
{
    if (fd_ < 0)
        return;
    try {
        flush();
    } catch (const RunError&) {
    }
    ::close(fd_);
}

void DiskFiles::create(std::string_view name)
{
    // Comes before name_ changes, so that a failed flush or close names the old file.
    close();
    name_.assign(name);
    // O_EXCL: an existing file, directory or link of that name is never touched.
    const int fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw io_error("create", name_, errno);
    fd_ = fd;
}

void DiskFiles::write_line(std::string_view text)
{
    if (fd_ < 0)
        return;
    if (buffer_.size() - used_ < text.size() + 1)
        flush();
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
    buffer_[used_++] = '\n';
}

void DiskFiles::flush()
{
    const char* p = buffer_.data();
    std::size_t left = used_;
    // Reset before writing: after a failure, the flush in the destructor finds nothing to repeat.
    used_ = 0;
    while (left > 0) {
        const ssize_t put = ::write(fd_, p, left);
        if (put < 0) {
            if (errno == EINTR) {
                stop_if_interrupted();
                continue;
            }
            throw io_error("write", name_, errno);
        }
        // A write may be partial: if 60 of 100 bytes go out, the next turn sends the other 40.
        p += put;
        left -= static_cast<std::size_t>(put);
    }
}

std::string DiskFiles::discard()
{
    if (fd_ < 0)
        return {};
    // Only the file this run made: not one that has taken its name since.
    struct stat made {}, named {};
    const bool ours = ::fstat(fd_, &made) == 0 && ::lstat(name_.c_str(), &named) == 0 &&
                      made.st_dev == named.st_dev && made.st_ino == named.st_ino;
    ::close(fd_);
    fd_ = -1;
    used_ = 0;
    if (!ours || ::unlink(name_.c_str()) != 0)
        return {};
    return name_;
}

void DiskFiles::close()
{
    if (fd_ < 0)
        return;
    const int fd = fd_;
    try {
        flush();
    } catch (...) {
        // Cleared before the rethrow, so that the destructor does not close the descriptor again.
        fd_ = -1;
        ::close(fd);
        throw;
    }
    fd_ = -1;
    if (::close(fd) != 0)
        throw io_error("close", name_, errno);
}

}  // namespace cifsplit

#include "io/manifest.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/line.h"
#include "io/errors.h"
#include "io/tsv.h"

namespace cifsplit {

namespace {

constexpr std::string_view header_row = "file\tinput\tline\tblock\n";

}  // namespace

Manifest::Manifest(const std::string& path)
{
    if (path == "-") {
        fd_ = STDOUT_FILENO;
        shown_ = standard_output_report;
    } else {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw io_error("create", path, errno);
        owns_fd_ = true;
        shown_ = path;
    }
    buffer_ = header_row;
}

Manifest::~Manifest()
{
    if (owns_fd_)
        ::close(fd_);
}

void Manifest::row(std::string_view file, std::string_view input, std::uint64_t line, std::string_view data_name)
{
    if (data_name.starts_with(block_keyword))
        data_name.remove_prefix(block_keyword.size());
    append_tsv_field(buffer_, file);
    buffer_ += '\t';
    append_tsv_field(buffer_, input);
    buffer_ += '\t';
    buffer_ += std::to_string(line);
    buffer_ += '\t';
    append_tsv_field(buffer_, data_name);
    buffer_ += '\n';
}

void Manifest::flush()
{
    write_all(fd_, buffer_, shown_);
    buffer_.clear();
}

void Manifest::close()
{
    flush();
    if (owns_fd_) {
        owns_fd_ = false;
        if (::close(fd_) != 0)
            throw io_error("close", shown_, errno);
    }
}

}  // namespace cifsplit

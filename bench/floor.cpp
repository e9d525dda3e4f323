// The I/O floor for the benchmark: cifsplit's input and output pattern with no
// rules. It reads in 64 KiB chunks, strips trailing blanks, skips blank lines,
// starts a new numbered file at each "data_" line and writes every other line,
// whole, through a 64 KiB buffer.
//
// Usage: floor [--rename] INPUT.cif   (the files 1.cif, 2.cif, ... go to the
// working directory). With --rename each file is written under a hidden name
// and renamed, never over another, once whole, as cifsplit writes its files:
// the floor of that work.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr std::size_t chunk_size = 64 * 1024;
constexpr std::size_t buffer_size = 64 * 1024;

[[noreturn]] void fail(const char* what, const char* name)
{
    std::fprintf(stderr, "floor: cannot %s '%s': %s\n", what, name, std::strerror(errno));
    std::exit(1);
}

class Output {
public:
    ~Output() { close(); }

    void create(long number)
    {
        close();
        std::snprintf(name_, sizeof name_, "%ld.cif", number);
        if (rename_)
            std::snprintf(hidden_, sizeof hidden_, ".floor-%ld", number);
        fd_ = ::open(rename_ ? hidden_ : name_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0)
            fail("create", name_);
        char header[32];
        // "data_" and the number right-aligned in 7 columns: 12 characters.
        const int n = std::snprintf(header, sizeof header, "data_%7ld", number);
        write_line({header, static_cast<std::size_t>(n)});
    }

    void write_line(std::string_view text)
    {
        if (fd_ < 0)
            return;  // before the first block
        if (buffer_size - used_ < text.size() + 1)
            flush();
        if (text.size() + 1 > buffer_size)
            put_all(text.data(), text.size());  // longer than the buffer: straight out
        else {
            std::memcpy(buffer_ + used_, text.data(), text.size());
            used_ += text.size();
        }
        buffer_[used_++] = '\n';
    }

    void close()
    {
        if (fd_ < 0)
            return;
        flush();
        if (::close(fd_) != 0)
            fail("close", name_);
        fd_ = -1;
        if (rename_ && ::renameat2(AT_FDCWD, hidden_, AT_FDCWD, name_, RENAME_NOREPLACE) != 0)
            fail("rename", name_);
    }

    bool rename_ = false;

private:
    void flush()
    {
        put_all(buffer_, used_);
        used_ = 0;
    }

    void put_all(const char* p, std::size_t n)
    {
        while (n > 0) {
            const ssize_t put = ::write(fd_, p, n);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                fail("write", name_);
            }
            p += put;
            n -= static_cast<std::size_t>(put);
        }
    }

    int fd_ = -1;
    char name_[32] = {};
    char hidden_[32] = {};
    std::size_t used_ = 0;
    char buffer_[buffer_size];
};

Output output;
long block_number = 0;

// One line without its LF (and without a CR before it).
void handle_line(std::string_view line)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.empty())
        return;
    if (line.starts_with("data_"))
        output.create(++block_number);
    else
        output.write_line(line);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--rename") {
        output.rename_ = true;
        --argc;
        ++argv;
    }
    if (argc != 2) {
        std::fputs("usage: floor [--rename] INPUT.cif\n", stderr);
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("open", argv[1]);

    static char chunk[chunk_size];
    // A line that spans chunks is gathered here, whole.
    std::string carry;
    bool carrying = false;
    for (;;) {
        const ssize_t got = ::read(fd, chunk, chunk_size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("read", argv[1]);
        }
        if (got == 0)
            break;
        const char* p = chunk;
        const char* end = chunk + got;
        while (p != end) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* stop = lf ? lf : end;
            if (carrying || !lf) {
                carry.append(p, stop);
                carrying = true;
                if (lf) {
                    handle_line(carry);
                    carry.clear();
                    carrying = false;
                }
            } else {
                handle_line({p, static_cast<std::size_t>(stop - p)});
            }
            p = lf ? lf + 1 : end;
        }
    }
    if (carrying)
        handle_line(carry);
    ::close(fd);
    output.close();
    return 0;
}

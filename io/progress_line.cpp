#include "io/progress_line.h"

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <fcntl.h>
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "io/errors.h"

namespace cifsplit {

namespace {

// To the line's start, and the rest of the line erased: each draw and each
// clear begins so, so that a draw the terminal took only in part (even one
// cut inside an escape) is put right by the next write.
constexpr std::string_view erase_line = "\r\x1b[K";

// The first draw, after the run's start, and each next one after the last.
constexpr long first_draw_ns = 1'000'000'000;
constexpr long redraw_ns = 250'000'000;
// Where the terminal does not tell its width.
constexpr unsigned short usual_width = 80;

// The coarse clock: a read costs no system call, and a few milliseconds do not matter here.
timespec clock_now()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return now;
}

// The terminal asked by ioctl itself, as isatty and tcgetpgrp ask it: two
// library symbols fewer for the loader to bind at every start.
bool is_terminal(int fd)
{
    termios settings{};
    return ::ioctl(fd, TCGETS, &settings) == 0;
}

pid_t foreground_group(int fd)
{
    pid_t group = -1;
    return ::ioctl(fd, TIOCGPGRP, &group) == 0 ? group : -1;
}

timespec later(timespec from, long ns)
{
    from.tv_nsec += ns;
    from.tv_sec += from.tv_nsec / 1'000'000'000;
    from.tv_nsec %= 1'000'000'000;
    return from;
}

bool before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Appends to a buffer that has room for the whole line at its widest.
class LineText {
public:
    void add(std::string_view text)
    {
        for (const char c : text)
            if (used_ < sizeof text_)
                text_[used_++] = c;
    }
    void add(std::uint64_t number)
    {
        char digits[20];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        add(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    // "1 file" or "2 files"
    void add_count(std::uint64_t count, std::string_view noun, std::uint64_t of)
    {
        add(count);
        add(" ");
        add(noun);
        if (of != 1)
            add("s");
    }
    void cut_to(std::size_t size)
    {
        if (used_ > size)
            used_ = size;
    }
    std::string_view text() const { return {text_, used_}; }

private:
    char text_[160];
    std::size_t used_ = 0;
};

}  // namespace

ProgressLine::ProgressLine(int errors, bool wanted, bool table_on_output)
    : errors_(errors), table_on_output_(table_on_output), state_(wanted ? State::waiting : State::off)
{
    if (wanted)
        next_ = later(clock_now(), first_draw_ns);
}

ProgressLine::~ProgressLine() { end(); }

void ProgressLine::update(const Progress& now)
{
    if (state_ == State::off)
        return;
    last_ = now;
    const timespec time = clock_now();
    if (before(time, next_))
        return;
    if (state_ == State::waiting && !decide()) {
        state_ = State::off;
        return;
    }
    draw();
    next_ = later(time, redraw_ns);
}

// Asked once, when the first draw is due.
bool ProgressLine::decide()
{
    const int fd = errors_;
    if (!is_terminal(fd))
        return false;
    // The rows of a table on the same screen would run into the line.
    if (table_on_output_ && is_terminal(STDOUT_FILENO))
        return false;
    // A descriptor of its own, so that it does not block without changing
    // standard error's, which the shell and others share.
    char path[32] = "/proc/self/fd/";
    const auto end = std::to_chars(path + 14, path + sizeof path - 1, fd).ptr;
    *end = '\0';
    terminal_ = ::openat(AT_FDCWD, path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal_ < 0 || !is_terminal(terminal_))
        return false;
    state_ = State::on;
    return true;
}

void ProgressLine::draw()
{
    // A run sent to the background does not write over the shell's prompt.
    if (state_ != State::on || foreground_group(terminal_) != ::getpgrp())
        return;
    winsize size{};
    unsigned short width = usual_width;
    if (::ioctl(terminal_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        width = size.ws_col;
    LineText line;
    line.add(erase_line);
    line.add("cifsplit: ");
    line.add(last_.inputs_done);
    line.add(" of ");
    line.add_count(last_.inputs, "input", last_.inputs);
    line.add(", ");
    line.add_count(last_.files, "file", last_.files);
    line.add(" written, ");
    const std::uint64_t tenths = last_.bytes / 100'000;
    line.add(tenths / 10);
    line.add(".");
    line.add(tenths % 10);
    line.add(" MB read");
    // Short of the last column, where a terminal may wrap.
    line.cut_to(erase_line.size() + width - 1u);
    const ssize_t written = write_bytes(terminal_, line.text().data(), line.text().size());
    if (written > 0)
        shown_ = true;
    else if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        state_ = State::off;  // a terminal gone: the rest of the run goes without the line
}

void ProgressLine::clear()
{
    if (!shown_)
        return;
    shown_ = false;
    // A run sent to the background since: the shell has gone on below the
    // line, and an erase now would take the prompt's line.
    if (foreground_group(terminal_) != ::getpgrp())
        return;
    std::string_view rest = erase_line;
    const ssize_t written = write_bytes(terminal_, rest.data(), rest.size());
    if (written > 0)
        rest.remove_prefix(static_cast<std::size_t>(written));
    // As any line of the run: a terminal held still keeps it waiting, until a signal.
    if (!rest.empty())
        put(errors_, {rest});
}

void ProgressLine::redraw()
{
    if (state_ == State::on)
        draw();
}

void ProgressLine::end()
{
    clear();
    state_ = State::off;
    if (terminal_ >= 0)
        ::close(terminal_);
    terminal_ = -1;
}

}  // namespace cifsplit

#include "splitter/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "splitter/errors.h"
#include "splitter/interrupt.h"

namespace cifsplit {

namespace {

// Indented data names, loop and block keywords are read as if they stood in
// column 1: CIF gives leading blanks no meaning, and refinement programs indent.
bool moves_to_column_one(std::string_view rest)
{
    return rest.starts_with('_') || rest.starts_with(loop_keyword) || rest.starts_with(block_keyword);
}

// Moves `p` past the blanks before `end`; returns how many there were.
std::size_t skip_blanks(const char*& p, const char* end)
{
    const char* start = p;
    while (p != end && *p == ' ')
        ++p;
    return static_cast<std::size_t>(p - start);
}

// The pieces of a line that spans chunks: only the first 80 bytes after the
// leading blanks matter, whatever the line's length.
struct LongLine {
    std::size_t leading_blanks = 0;
    std::size_t rest_total = 0;
    std::size_t rest_kept = 0;
    char last_byte = 0;
    std::array<char, line_width + 1> rest;  // one more, for a CR before the LF

    void add(const char* p, const char* end)
    {
        if (rest_total == 0)
            leading_blanks += skip_blanks(p, end);
        const std::size_t n = static_cast<std::size_t>(end - p);
        if (n == 0)
            return;
        const std::size_t take = std::min(n, rest.size() - rest_kept);
        std::memcpy(rest.data() + rest_kept, p, take);
        rest_kept += take;
        rest_total += n;
        last_byte = p[n - 1];
    }
};

// Copies up to 80 bytes in fixed-size pieces, overlapping at the end: a copy of
// varying length would start a string instruction, which costs more than the line.
void copy_short(char* to, const char* from, std::size_t n)
{
    if (n >= 16) {
        for (std::size_t i = 0; i + 16 <= n; i += 16)
            std::memcpy(to + i, from + i, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            to[i] = from[i];
    }
}

}  // namespace

void make_record(Line& line, std::size_t leading_blanks, std::string_view rest)
{
    char* out = line.data();
    const std::size_t lead = moves_to_column_one(rest) ? 0 : std::min(leading_blanks, line_width);
    const std::size_t n = std::min(rest.size(), line_width - lead);
    std::memset(out, ' ', line_width);  // a fixed size: a few stores, no call
    copy_short(out + lead, rest.data(), n);
    std::size_t end = lead + n;
    while (end > lead && out[end - 1] == ' ')
        --end;
    line.set_trimmed_length(end > lead ? end : 0);
}

LineReader::LineReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

LineReader::LineReader(std::string_view bytes, std::string name)
    : name_(std::move(name)), pos_(bytes.data()), end_(bytes.data() + bytes.size())
{
}

bool LineReader::refill()
{
    if (fd_ < 0)
        return false;
    if (before_read_)
        before_read_();
    for (;;) {
        stop_if_interrupted();
        const ssize_t got = ::read(fd_, chunk_.data(), chunk_.size());
        if (got > 0) {
            pos_ = chunk_.data();
            end_ = pos_ + got;
            return true;
        }
        if (got == 0)
            return false;
        if (errno != EINTR)
            throw io_error("read", name_, errno);
    }
}

bool LineReader::read(Line& line)
{
    if (pos_ == end_ && !refill())
        return false;

    // The usual case: the whole line lies in the chunk.
    if (const void* lf = std::memchr(pos_, '\n', static_cast<std::size_t>(end_ - pos_))) {
        const char* p = pos_;
        const char* stop = static_cast<const char*>(lf);
        pos_ = stop + 1;
        const std::size_t lead = skip_blanks(p, stop);
        if (stop > p && stop[-1] == '\r')
            --stop;
        make_record(line, lead, {p, static_cast<std::size_t>(stop - p)});
        return true;
    }

    LongLine piece;
    bool ended_by_lf = false;
    do {
        const void* lf = std::memchr(pos_, '\n', static_cast<std::size_t>(end_ - pos_));
        const char* stop = lf ? static_cast<const char*>(lf) : end_;
        piece.add(pos_, stop);
        pos_ = lf ? stop + 1 : end_;
        ended_by_lf = lf != nullptr;
    } while (!ended_by_lf && refill());

    std::size_t rest = std::min(piece.rest_kept, piece.rest_total);
    if (ended_by_lf && piece.rest_total > 0 && piece.last_byte == '\r' &&
        piece.rest_total <= piece.rest_kept)
        --rest;
    make_record(line, piece.leading_blanks, {piece.rest.data(), rest});
    return true;
}

void LineReader::read_within_rule(Line& line)
{
    if (!read(line))
        throw RunError("unexpected end of file in '" + name_ + "'");
}

}  // namespace cifsplit

#include "io/line_reader.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <pthread.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "io/errors.h"
#include "io/interrupt.h"
#include "text.h"

namespace cifsplit {
namespace {

// The text of every record, as the rules see it up to its last non-blank column.
std::vector<std::string> records(LineReader& reader)
{
    std::vector<std::string> out;
    Line line;
    while (reader.read(line)) {
        EXPECT_EQ(line.all_columns().size(), line_width);
        out.emplace_back(line.text());
    }
    return out;
}

std::vector<std::string> records_of(std::string_view bytes)
{
    LineReader reader(bytes, "test.cif");
    return records(reader);
}

using cifsplit::testing::blanks;

struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> expected;
};

TEST(LineReader, CutsAndTrimsRecords)
{
    const std::string eighty(80, 'x');
    const Case cases[] = {
        {"line ends", "a\nb\r\nc", {"a", "b", "c"}},
        {"a CR not before LF stays", "a\rb\r\n", {"a\rb"}},
        {"CR-only line ends make one line", "ab\rcd\r", {"ab\rcd\r"}},
        {"blank and empty lines", "\n  \n\r\n", {"", "", ""}},
        {"cut at 80 columns", eighty + "yz\n", {eighty}},
        {"trailing blanks are not text", "abc   \n", {"abc"}},
        {"leading blanks of a value stay", "  abc\n", {"  abc"}},
        {"a tab counts as text", "\t\n", {"\t"}},
        {"indented data name", "   _cell_length_a 5\n", {"_cell_length_a 5"}},
        {"indented keywords", " loop_\n\tdata_x\n  data_y\n", {"loop_", "\tdata_x", "data_y"}},
        {"only those keywords move", "  loop\n  # c\n  ;\n", {"  loop", "  # c", "  ;"}},
        {"moved before the cut", blanks(90) + "_x\n", {"_x"}},
        {"blanks past column 80 make a blank line", blanks(85) + "abc\n", {""}},
        {"a NUL byte is text", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
        // Runs of blanks longer than one 16-byte load, and texts ending on either side of one.
        {"blanks to column 80", "abc" + blanks(77) + "\n", {"abc"}},
        {"blanks on past column 80", "ab" + blanks(100) + "\n", {"ab"}},
        {"text to column 17, then blanks", std::string(17, 'y') + blanks(20) + "\n", {std::string(17, 'y')}},
        {"text to column 16, then blanks", std::string(16, 'y') + blanks(16) + "\n", {std::string(16, 'y')}},
        {"blanks after a tab", "a\t" + blanks(30) + "\n", {"a\t"}},
        {"a long run of leading blanks stays before a value", blanks(20) + "abc\n", {blanks(20) + "abc"}},
        {"a line of blanks only", blanks(40) + "\n" + blanks(16) + "\n", {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(records_of(c.input), c.expected);
    }
}

// A file that holds `bytes`, read from its start; closed by the caller.
std::FILE* file_of(const std::string& bytes)
{
    std::FILE* file = std::tmpfile();
    if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fflush(file);
        std::rewind(file);
    }
    return file;
}

// Lines that cross the reader's 64 KiB chunks, read through a descriptor.
TEST(LineReader, LinesAcrossChunksFromADescriptor)
{
    const std::string long_line = blanks(70000) + "_name" + std::string(70000, 'v');
    const std::string input = long_line + "\r\n" + std::string(65530, 'w') + "abc\r\nlast";
    std::FILE* file = file_of(input);
    ASSERT_NE(file, nullptr);

    LineReader reader(fileno(file), "test.cif");
    const std::vector<std::string> got = records(reader);
    std::fclose(file);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "_name" + std::string(75, 'v'));
    EXPECT_EQ(got[1], std::string(80, 'w'));
    EXPECT_EQ(got[2], "last");
}

// Where the search for a line's end may slip: an LF at the end of a 16-byte
// load or just past it, at the last byte of the first chunk read or the first
// of the next, a CR and its LF in two chunks, a chunk filled to its last byte.
// Each input is read from memory and through a descriptor, which fill their
// chunks alike.
TEST(LineReader, FindsLineEndsAtLoadAndChunkBounds)
{
    constexpr std::size_t chunk = LineReader::first_read_size;
    const auto a = [](std::size_t n) { return std::string(n, 'a'); };
    const auto record = [](std::string text, std::string tail = "") { return std::make_pair(text, tail); };
    using Records = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* what;
        std::string input;
        Records expected;
    } cases[] = {
        {"LF last in the first load", a(15) + "\nb\n", {record(a(15)), record("b")}},
        {"LF first in the second load", a(16) + "\nb\n", {record(a(16)), record("b")}},
        {"LF last in the second load", a(31) + "\nb", {record(a(31)), record("b")}},
        {"a line that begins inside a load", "x\n" + a(14) + "\n" + a(29) + "\r\n",
         {record("x"), record(a(14)), record(a(29))}},
        {"LF last in the chunk", a(chunk - 1) + "\nb\n", {record(a(80), a(chunk - 81)), record("b")}},
        {"LF first in the next chunk", a(chunk) + "\nb\n", {record(a(80), a(chunk - 80)), record("b")}},
        {"CR last in the chunk, LF first in the next", a(chunk - 1) + "\r\nb\n",
         {record(a(80), a(chunk - 81)), record("b")}},
        {"a chunk filled, no LF", a(chunk), {record(a(80), a(chunk - 80))}},
        {"a short chunk over the bytes of the one before", [&] {
             std::string lines;
             for (std::size_t i = 0; i < chunk / 2; ++i)
                 lines += "b\n";
             return lines + "cd";
         }(),
         [] {
             Records records(chunk / 2, {"b", ""});
             records.emplace_back("cd", "");
             return records;
         }()},
        {"a short last line fills the chunk", a(chunk - 3) + "\nbc", {record(a(80), a(chunk - 83)), record("bc")}},
        {"the chunk's last byte begins a line", a(chunk - 2) + "\nb\nc\n",
         {record(a(80), a(chunk - 82)), record("b"), record("c")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read_all = [](LineReader& reader) {
            Records got;
            Line line;
            while (reader.read(line))
                got.emplace_back(line.text(), line.tail());
            return got;
        };
        LineReader in_memory(std::string_view(c.input), "test.cif");
        EXPECT_EQ(read_all(in_memory), c.expected);
        std::FILE* file = file_of(c.input);
        ASSERT_NE(file, nullptr);
        LineReader from_file(fileno(file), "test.cif");
        EXPECT_EQ(read_all(from_file), c.expected);
        std::fclose(file);
    }
}

TEST(LineReader, EndOfInputInsideARuleIsAnError)
{
    LineReader reader(std::string_view("a\n"), "multi.cif");
    Line line;
    reader.read_within_rule(line);
    try {
        reader.read_within_rule(line);
        FAIL() << "no error";
    } catch (const RunError& error) {
        EXPECT_STREQ(error.what(), "unexpected end of file in 'multi.cif'");
    }
}

TEST(LineReader, AFailedReadNamesTheFile)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    LineReader reader(fds[1], "multi.cif");  // a pipe's write end cannot be read
    Line line;
    try {
        reader.read(line);
        FAIL() << "no error";
    } catch (const RunError& error) {
        EXPECT_STREQ(error.what(), "cannot read 'multi.cif': Bad file descriptor");
    }
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
}  // namespace cifsplit

namespace cifsplit {
namespace {

// What follows column 80 is kept aside, up to the line's last non-blank character.
TEST(LineReader, KeepsWhatFollowsColumnEighty)
{
    const std::string eighty(80, 'x');
    const struct {
        const char* what;
        std::string input;
        std::string text;
        std::string tail;
    } cases[] = {
        {"no tail", "abc\n", "abc", ""},
        {"a tail", eighty + "yz\n", eighty, "yz"},
        {"its trailing blanks and the CR go", eighty + " y z  \r\n", eighty, " y z"},
        {"only blanks past 80 make no tail", eighty + "    \n", eighty, ""},
        {"blanks in the record stay", "ab" + std::string(78, ' ') + "yz\n", "ab", "yz"},
        {"a tab counts as text", eighty + "\t\n", eighty, "\t"},
        {"counted after the indent goes", "   _" + std::string(79, 'n') + "yz\n", "_" + std::string(79, 'n'), "yz"},
        {"a blank record has none", std::string(85, ' ') + "abc\n", "", ""},
        {"a last line without LF", eighty + "yz", eighty, "yz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LineReader reader(std::string_view(c.input), "test.cif");
        Line line;
        ASSERT_TRUE(reader.read(line));
        EXPECT_EQ(line.text(), c.text);
        EXPECT_EQ(line.tail(), c.tail);
    }
}

TEST(LineReader, KeepsALineAcrossChunksWhole)
{
    const std::string ten_mb(10'000'000, 'v');
    std::FILE* file = file_of("  _name" + ten_mb + "  \r\nnext");
    ASSERT_NE(file, nullptr);
    LineReader reader(fileno(file), "test.cif");
    Line line;
    ASSERT_TRUE(reader.read(line));
    EXPECT_EQ(line.text(), "_name" + ten_mb.substr(0, 75));
    EXPECT_EQ(line.tail(), ten_mb.substr(75));
    ASSERT_TRUE(reader.read(line));
    EXPECT_EQ(line.text(), "next");
    EXPECT_EQ(line.tail(), "");
    EXPECT_FALSE(reader.read(line));
    EXPECT_FALSE(reader.read(line));  // and at every read after the end
    std::fclose(file);
}

// A data name is one of a loop's header names while every line since "loop_"
// was a data name or a comment; blank lines do not count, and neither do the
// blanks before an indented name. The reader gives the names so far, in order.
TEST(LineReader, KnowsALoopsHeaderNames)
{
    const std::string input =
        "_a\nloop_\n_b\n\n# c\n  _c\tx\n1\n_d\nloop_\n_e y\n;\n_f\nloop_\n_g\ndata_x\n_h\n";
    struct Expected {
        std::string text;
        bool header_name;
        std::string names;
    };
    const std::vector<Expected> expected = {
        {"_a", false, ""},     {"loop_", false, ""},        {"_b", true, "_b\n"}, {"", false, "_b\n"},
        {"# c", false, "_b\n"}, {"_c\tx", true, "_b\n_c\n"}, {"1", false, ""},     {"_d", false, ""},
        {"loop_", false, ""},  {"_e y", true, "_e\n"},      {";", false, ""},     {"_f", false, ""},
        {"loop_", false, ""},  {"_g", true, "_g\n"},        {"data_x", false, ""}, {"_h", false, ""},
    };
    LineReader reader(std::string_view(input), "test.cif");
    Line line;
    for (const auto& [text, header_name, names] : expected) {
        ASSERT_TRUE(reader.read(line));
        EXPECT_EQ(line.text(), text);
        EXPECT_EQ(line.is_loop_header_name(), header_name) << text;
        EXPECT_EQ(reader.loop_header_names(), names) << text;
    }
    EXPECT_EQ(reader.line_number(), expected.size());
}

// The names are kept up to 1 KiB in all: one that would pass it is left out,
// and a shorter one after it still fits. A name runs to column 80 at most.
TEST(LineReader, KeepsLoopHeaderNamesUpToAKibibyte)
{
    const auto name = [](char c, std::size_t size) { return "_" + std::string(size - 1, c); };
    std::string input = "loop_\n";
    std::string kept;
    for (char c = 'a'; c < 'a' + 12; ++c) {  // 12 of 80 bytes with their LFs: 960
        input += name(c, 79) + "\n";
        kept += name(c, 79) + "\n";
    }
    input += name('x', 79) + "\n";           // 1,040: left out
    input += name('y', 90) + " value\n";     // past column 80: its 80 columns are 81 bytes with the LF
    input += "_z\n";                         // 963: kept
    kept += "_z\n";
    input += "1\n";
    LineReader reader(std::string_view(input), "test.cif");
    Line line;
    for (std::size_t i = 0; i < 16; ++i)
        ASSERT_TRUE(reader.read(line));
    EXPECT_EQ(line.text(), "_z");
    EXPECT_EQ(reader.loop_header_names(), kept);
}

// The byte-order mark is skipped at the very start alone, however the first
// bytes arrive; anywhere else the bytes stay.
TEST(LineReader, SkipsAByteOrderMarkAtTheStart)
{
    const std::string mark = "\xEF\xBB\xBF";
    EXPECT_EQ(records_of(mark + "data_a\n" + mark + "x\n"), (std::vector<std::string>{"data_a", mark + "x"}));
    EXPECT_EQ(records_of(mark), std::vector<std::string>{});
    EXPECT_EQ(records_of("\xEF\xBB" "data_a\n"), std::vector<std::string>{"\xEF\xBB" "data_a"});

    for (const std::string& input : {mark + "data_a\n", mark, std::string("\xEF\xBB"), std::string("\xEF")}) {
        // One byte a read, as a slow pipe may give them: a packet socket keeps each apart.
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
        for (const char c : input)
            ASSERT_EQ(::write(ends[1], &c, 1), 1);
        ::close(ends[1]);
        LineReader reader(ends[0], "pipe");
        const std::vector<std::string> got = records(reader);
        ::close(ends[0]);
        const std::string rest = input.starts_with(mark) ? input.substr(3) : input;
        std::vector<std::string> want;
        if (!rest.empty())
            want.push_back(rest.substr(0, rest.find('\n')));
        EXPECT_EQ(got, want) << input.size();
    }
}

// The first bytes are read as the records would read them: up to the size
// asked for, but no read past a line end (a pipe or a console would keep the
// run waiting); nothing read then is lost to the records.
TEST(LineReader, FirstBytesStopAtALineEndAndStayForTheRecords)
{
    const std::string tar_like(300, 'x');
    const struct {
        std::vector<std::string> packets;
        std::string first;
        std::vector<std::string> records;
    } cases[] = {
        {{"da", "ta_a\n", "_x 1\n"}, "data_a\n", {"data_a", "_x 1"}},
        {{"\xEF\xBB\xBF" "data_a\n", "_x 1\n"}, "\xEF\xBB\xBF" "data_a\n", {"data_a", "_x 1"}},
        {{"\xEF\xBB\xBF", "data_a\n", "_x 1\n"}, "data_a\n", {"data_a", "_x 1"}},  // a mark read alone is gone
        {{tar_like.substr(0, 100), tar_like.substr(100, 100), tar_like.substr(200), "\n"}, tar_like, {tar_like.substr(0, 80)}},
        {{"ab"}, "ab", {"ab"}},
        {{}, "", {}},
    };
    for (const auto& c : cases) {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
        for (const std::string& packet : c.packets)
            ASSERT_EQ(::write(ends[1], packet.data(), packet.size()), static_cast<ssize_t>(packet.size()));
        ::close(ends[1]);
        LineReader reader(ends[0], "pipe");
        EXPECT_EQ(reader.first_bytes(262), c.first) << c.first;
        EXPECT_EQ(records(reader), c.records) << c.first;
        ::close(ends[0]);
    }
}

// A console's end (^D) is read once: neither the first bytes asked for again
// nor the records read past it, which would wait for the user to type on.
TEST(LineReader, AConsoleIsNotReadPastItsEnd)
{
    int console = -1;
    int user = -1;
    ASSERT_EQ(::openpty(&user, &console, nullptr, nullptr, nullptr), 0);
    // "ab" and an end, another end, then a line the run must not read.
    const std::string typed = "ab\x04\x04" "cd\n\x04";
    ASSERT_EQ(::write(user, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    LineReader reader(console, "console");
    EXPECT_EQ(reader.first_bytes(262), "ab");
    EXPECT_EQ(reader.first_bytes(262), "ab");
    EXPECT_EQ(records(reader), std::vector<std::string>{"ab"});
    ::close(console);
    ::close(user);
}

// A signal that comes after the check for one and before the read of a pipe
// waits ends that read: here it is pending, held back, as the read begins.
TEST(LineReaderDeathTest, ASignalJustBeforeAWaitEndsIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int ends[2];
            if (pipe(ends) != 0)
                std::_Exit(3);
            watch_interrupts();
            sigset_t interrupt;
            sigemptyset(&interrupt);
            sigaddset(&interrupt, SIGINT);
            pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
            std::raise(SIGINT);
            alarm(2);  // a read left waiting is ended by SIGALRM instead
            LineReader reader(ends[0], "pipe");
            Line line;
            try {
                reader.read(line);
            } catch (const Interrupted& stop) {
                std::_Exit(stop.signal() == SIGINT ? 0 : 4);
            }
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace cifsplit

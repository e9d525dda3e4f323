#include "io/removed_log.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "io/interrupt.h"
#include "io/line_reader.h"

namespace cifsplit {
namespace {

// Three blocks of comment lines, each told removed once its block has a file.
std::string three_blocks(std::size_t first_rows)
{
    std::string input;
    const std::size_t rows[] = {first_rows, 2, 2};
    for (int block = 0; block < 3; ++block) {
        input += "data_" + std::to_string(block + 1) + "\n";
        for (std::size_t i = 0; i < rows[block]; ++i)
            input += "#" + std::to_string(block + 1) + " row " + std::to_string(i) + "\n";
    }
    return input;
}

// An interrupt while the rows of the first file go to a full pipe: what went
// out is not written again, and a later flush writes the rows of the files
// made, and no more.
TEST(RemovedLog, AnInterruptedFlushKeepsTheFilesApart)
{
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ASSERT_GT(::fcntl(pipe_ends[1], F_SETPIPE_SZ, 4096), 0);
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_EQ(::dup2(pipe_ends[1], STDOUT_FILENO), STDOUT_FILENO);
    ::fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
    const auto drain = [&] {
        std::string out;
        char buffer[8192];
        for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<std::size_t>(got));
        return out;
    };

    const std::string input = three_blocks(150);  // some 5 KB of rows for 1.cif
    LineReader reader(std::string_view(input), "m.cif");
    std::string out;
    bool interrupted = false;
    std::string failure;
    {
        // Nothing is asserted while standard output is the pipe: a report
        // there could fill it.
        RemovedLog log("-");
        log.begin_input(reader, "m.cif", "m", "");
        reader.tell(&log);
        Line line;
        while (reader.read(line)) {
            if (line.begins_with("data_")) {
                log.block_start();
                log.block_file(std::string(line.text().substr(5)) + ".cif");
            } else {
                log.removed(Reason::comment);
            }
        }
        watch_interrupts();
        std::raise(SIGINT);
        log.files_made(1);
        try {
            log.flush();
        } catch (const Interrupted&) {
            interrupted = true;
        }
        out = drain();
        log.files_made(2);
        try {
            log.flush();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        out += drain();
        reader.tell(nullptr);
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(failure, "");
    EXPECT_NE(out.find("1.cif\tm.cif\t151\tcomment\t#1 row 149\n"), std::string::npos);
    EXPECT_NE(out.find("2.cif\tm.cif\t154\tcomment\t#2 row 1\n"), std::string::npos);
    EXPECT_EQ(out.find("3.cif"), std::string::npos) << "a row of a file not made yet";
    EXPECT_EQ(out.find("#1 row 0\n"), out.rfind("#1 row 0\n")) << "a row written twice";
}

}  // namespace
}  // namespace cifsplit

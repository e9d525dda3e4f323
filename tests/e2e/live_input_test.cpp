// Runs fed through a pipe, so that the test decides when the input goes on, and
// what a signal finds: the blocks finished by then must be on disk, whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <climits>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "e2e/harness.h"

namespace cifsplit::testing {
namespace {

namespace fs = std::filesystem;

const std::string first_block = "data_a\n_chemical_formula_sum C\n_cell_length_a 5\n";
const std::string first_file = "data_      1\n_chemical_formula_sum C\n_cell_length_a 5\n";

std::string text_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A file written under the name it has until it is whole.
bool is_hidden(const std::string& name) { return name.starts_with(".cifsplit-"); }

class LiveRun {
public:
    // `hangup_ignored`: the program starts with SIGHUP ignored, as under nohup;
    // `arguments`, when given, run it with them (the input still multi.cif).
    explicit LiveRun(bool hangup_ignored = false, const std::vector<std::string>& arguments = {})
        : temporary_("cifsplit-live"), reports_("cifsplit-live-err"), folder_(temporary_.path()),
          errors_(reports_.path() / "err")
    {
        const fs::path input = folder_ / "multi.cif";
        if (mkfifo(input.c_str(), 0600) != 0)
            throw std::runtime_error("cannot make a pipe");
        const std::string answers = answers_for();
        int answer_pipe[2];
        if (pipe(answer_pipe) != 0)
            throw std::runtime_error("cannot make a pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(answer_pipe[0], 0);
            ::close(answer_pipe[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            const int err = ::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            if (chdir(folder_.c_str()) != 0)
                _exit(127);
            if (hangup_ignored)
                std::signal(SIGHUP, SIG_IGN);
            std::vector<char*> argv{const_cast<char*>(CIFSPLIT_BINARY)};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(CIFSPLIT_BINARY, argv.data());
            _exit(127);
        }
        ::close(answer_pipe[0]);
        if (::write(answer_pipe[1], answers.data(), answers.size()) < 0)
            throw std::runtime_error("cannot answer");
        ::close(answer_pipe[1]);
        input_ = ::open(input.c_str(), O_WRONLY);  // waits for the program to open it
    }

    ~LiveRun()
    {
        if (input_ >= 0)
            ::close(input_);
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    void feed(const std::string& text) { ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }

    // Waits, a few seconds at the most, until the file holds `bytes`.
    bool file_becomes(const std::string& name, const std::string& bytes)
    {
        for (int i = 0; i < 500; ++i) {
            if (text_of(folder_ / name) == bytes)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Waits, a few seconds at the most, until a file is being written under a hidden name.
    bool hidden_file_appears()
    {
        for (int i = 0; i < 500; ++i) {
            for (const auto& [name, bytes] : files())
                if (is_hidden(name) && !bytes.empty())
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Signals the program and returns its exit status (128 + signal when it died of one).
    int stop(int signal)
    {
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Ends the input, and returns the exit status once the program is done.
    int finish()
    {
        ::close(input_);
        input_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Makes a file of that name beside the input, as another program might.
    void take(const std::string& name) { std::ofstream(folder_ / name) << "taken\n"; }

    // Signals the program without waiting for it.
    void send(int signal) { kill(pid_, signal); }

    // The files beside the input, which is a pipe and not read here.
    Folder files() const
    {
        Folder all;
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().filename() != "multi.cif")
                all[entry.path().filename().string()] = text_of(entry.path());
        return all;
    }
    std::string error_text() const { return text_of(errors_); }

private:
    // Standard error goes outside the folder, which the test reads whole.
    TemporaryFolder temporary_;
    TemporaryFolder reports_;
    fs::path folder_;
    fs::path errors_;
    pid_t pid_ = -1;
    int input_ = -1;
    bool waited_ = false;
};

// Runs the program in `folder` with `arguments`, its standard output or
// error (`stream`) into `into`, standard input from `input` when given, and
// the other streams on /dev/null.
pid_t start_program(const fs::path& folder, int stream, int into, const std::vector<std::string>& arguments,
                    int input = -1)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            dup2(fd == stream ? into : fd == STDIN_FILENO && input >= 0 ? input : null, fd);
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv{const_cast<char*>(CIFSPLIT_BINARY)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(CIFSPLIT_BINARY, argv.data());
        _exit(127);
    }
    return pid;
}

// Sends SIGTERM and waits up to 5 s for the program to end; kills it past that.
bool ends_on_term(pid_t pid, int& status)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

// A pipe the program sees as full: a line of PIPE_BUF bytes at most goes to
// a pipe whole or not at all, so the last page may stay part empty.
constexpr int full_but = 2 * PIPE_BUF;

// Waits, ten seconds at the most, until the pipe read at `fd` is full and
// fills no further; returns how many bytes it holds.
int wait_until_full(int fd)
{
    const int capacity = fcntl(fd, F_GETPIPE_SZ);
    int waiting = 0;
    for (int i = 0, before = -1; i < 500 && !(waiting > capacity - full_but && waiting == before); ++i) {
        before = waiting;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (ioctl(fd, FIONREAD, &waiting) != 0)
            return -1;
    }
    return waiting;
}

// What the pipe read at `fd` gives until its writers are gone.
std::string read_all(int fd)
{
    std::string bytes;
    char piece[4096];
    for (ssize_t got; (got = ::read(fd, piece, sizeof piece)) > 0;)
        bytes.append(piece, static_cast<std::size_t>(got));
    return bytes;
}

// The next block's "data_" line finishes a block: its file is on disk then,
// whatever becomes of the run.
TEST(LiveInput, AFinishedBlockIsOnDiskBeforeTheNextOneBegins)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(signal);
        LiveRun run;
        run.feed(first_block + "data_b\n");
        ASSERT_TRUE(run.file_becomes("1.cif", first_file));
        EXPECT_EQ(run.stop(signal), 128 + signal);
        EXPECT_EQ(run.files(), (Folder{{"1.cif", first_file}}));
        if (signal != SIGKILL) {
            EXPECT_EQ(run.error_text(), "cifsplit: interrupted\n");
        }
    }
}

// Many blocks at once, then a pause: every finished one is on disk while the
// program waits for input, so a kill in the pause loses none of them.
TEST(LiveInput, AllFinishedBlocksAreOnDiskWhileTheInputPauses)
{
    for (const int blocks : {200, 1000}) {
        SCOPED_TRACE(blocks);
        LiveRun run;
        std::string input;
        Folder expected;
        for (int i = 1; i <= blocks; ++i) {
            input += "data_b" + std::to_string(i) + "\n_chemical_formula_sum C\n_cell_length_a " + std::to_string(i) + "\n";
            if (i < blocks)
                expected[std::to_string(i) + ".cif"] = "data_" + std::string(7 - std::to_string(i).size(), ' ') +
                                                        std::to_string(i) + "\n_chemical_formula_sum C\n_cell_length_a " +
                                                        std::to_string(i) + "\n";
        }
        run.feed(input);
        const std::string last = std::to_string(blocks - 1) + ".cif";
        ASSERT_TRUE(run.file_becomes(last, expected[last]));
        // The last block is still open: its file may be there, unfinished,
        // under a hidden name.
        Folder finished = run.files();
        std::erase_if(finished, [](const auto& file) { return is_hidden(file.first); });
        EXPECT_EQ(finished, expected);
        EXPECT_EQ(run.stop(SIGKILL), 128 + SIGKILL);
    }
}

// A kill at any moment leaves no file cut short under its own name: the
// block being written is under a hidden name, which the kill leaves.
TEST(LiveInput, AKillLeavesNoCutFileUnderItsOwnName)
{
    std::string long_block = "data_c\n_chemical_formula_sum D\n";
    while (long_block.size() < 100'000)
        long_block += "_cell_length_b 6.0000000000\n";
    const std::string second_block = "data_b\n_chemical_formula_sum B\n";
    const std::string second_file = "data_      2\n_chemical_formula_sum B\n";
    struct Moment {
        const char* name;
        std::string fed;
        Folder whole;  // the files under their own names
    };
    const Moment moments[] = {
        {"in the first block", first_block, {}},
        {"in the second block", first_block + second_block, {{"1.cif", first_file}}},
        {"in a block longer than a buffer", first_block + second_block + long_block,
         {{"1.cif", first_file}, {"2.cif", second_file}}},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        LiveRun run;
        run.feed(moment.fed);
        ASSERT_TRUE(run.hidden_file_appears());
        EXPECT_EQ(run.stop(SIGKILL), 128 + SIGKILL);
        Folder named = run.files();
        const auto hidden = std::erase_if(named, [](const auto& file) { return is_hidden(file.first); });
        EXPECT_EQ(named, moment.whole);
        EXPECT_EQ(hidden, 1u);
    }
}

TEST(LiveInput, AnInterruptRemovesTheBlockBeingWritten)
{
    LiveRun run;
    // More than a buffer of lines, so that the second file is on disk, unfinished.
    std::string second_block = "data_b\n_chemical_formula_sum D\n";
    while (second_block.size() < 100'000)
        second_block += "_cell_length_b 6.0000000000\n";
    run.feed(first_block + second_block);
    ASSERT_TRUE(run.file_becomes("1.cif", first_file));
    ASSERT_TRUE(run.hidden_file_appears());
    EXPECT_EQ(run.stop(SIGINT), 128 + SIGINT);
    EXPECT_EQ(run.files(), (Folder{{"1.cif", first_file}}));
    EXPECT_EQ(run.error_text(), "cifsplit: interrupted; removed the unfinished '2.cif'\n");
}

// The rows of --removed name only files that got their name: not the one an
// interrupt removed, nor one whose name was taken before its rename.
TEST(LiveInput, RemovedRowsNameOnlyTheFilesKept)
{
    std::string second_block = "data_b\n_chemical_formula_sum D\n_audit_creation_date 2\n";
    while (second_block.size() < 100'000)
        second_block += "_cell_length_b 6.0000000000\n";
    const std::string first = "data_a\n_chemical_formula_sum C\n_audit_creation_date 1\n";
    const std::string first_row = "1.cif\tmulti.cif\t3\tremoved item\t_audit_creation_date 1\n";
    const std::string header = "file\tinput\tline\treason\ttext\n";
    {
        LiveRun run(false, {"--removed=r.tsv", "multi.cif"});
        run.feed(first + second_block);
        ASSERT_TRUE(run.file_becomes("1.cif", "data_1\n_chemical_formula_sum C\n"));
        ASSERT_TRUE(run.hidden_file_appears());
        EXPECT_EQ(run.stop(SIGINT), 128 + SIGINT);
        EXPECT_EQ(run.files().at("r.tsv"), header + first_row);
    }
    {
        LiveRun run(false, {"--removed=r.tsv", "multi.cif"});
        run.feed(first + second_block);
        ASSERT_TRUE(run.file_becomes("1.cif", "data_1\n_chemical_formula_sum C\n"));
        ASSERT_TRUE(run.hidden_file_appears());
        run.take("2.cif");
        EXPECT_EQ(run.finish(), 1);
        EXPECT_EQ(run.files().at("r.tsv"), header + first_row);
        EXPECT_EQ(run.error_text(), "cifsplit: cannot create '2.cif': File exists\n");
    }
}

// A signal while the list of -v is written, after the input is read, into a
// pipe that nobody reads: the write it interrupts is not retried, and the run
// ends by the signal with every file whole.
// A signal ignored when the run began (nohup, a background job) stays ignored.
TEST(LiveInput, AHangupIgnoredFromTheStartStaysIgnored)
{
    LiveRun run(true);
    run.feed(first_block);
    run.feed("data_b\n");
    ASSERT_TRUE(run.file_becomes("1.cif", first_file));
    run.send(SIGHUP);
    run.feed("_chemical_formula_sum D\n");
    EXPECT_EQ(run.finish(), 0) << run.error_text();
    EXPECT_EQ(run.files().size(), 2u);
}

// A table on standard output that nobody reads does not keep an interrupted
// run from ending, and no row is written twice.
TEST(LiveInput, AnInterruptEndsARunWhoseTableWaitsOnAFullPipe)
{
    const TemporaryFolder temporary("cifsplit-table");
    const fs::path& folder = temporary.path();
    std::string input = "data_a\n_chemical_formula_sum C\n";
    for (int i = 0; i < 200'000; ++i)
        input += "# comment " + std::to_string(i) + "\n";
    write_folder(folder, {{"multi.cif", input}});
    int table[2];
    ASSERT_EQ(pipe(table), 0);
    const pid_t pid = start_program(folder, STDOUT_FILENO, table[1], {"--removed=-", "multi.cif"});
    ::close(table[1]);
    wait_until_full(table[0]);
    int status = 0;
    const bool ended = ends_on_term(pid, status);
    const std::string rows = read_all(table[0]);
    ::close(table[0]);

    ASSERT_TRUE(ended) << "the run did not end within 5 s of the signal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    // Whole rows, each once, in input order.
    std::size_t at = rows.find('\n') + 1;  // past the header row
    int expected = 3;
    for (std::size_t end; (end = rows.find('\n', at)) != std::string::npos; at = end + 1, ++expected)
        ASSERT_EQ(rows.substr(at, end - at),
                  "1.cif\tmulti.cif\t" + std::to_string(expected) + "\tcomment\t# comment " + std::to_string(expected - 3));
}

TEST(LiveInput, ASignalWhileTheListWaitsEndsTheRun)
{
    const TemporaryFolder temporary("cifsplit-list");
    const fs::path& folder = temporary.path();
    std::string input;
    Folder expected;
    for (int i = 1; i <= 5000; ++i) {
        const std::string n = std::to_string(i);
        input += "data_b" + n + "\n_chemical_formula_sum C\n";
        expected[n + ".cif"] = "data_" + n + "\n_chemical_formula_sum C\n";
    }
    write_folder(folder, {{"multi.cif", input}});
    int list[2];
    ASSERT_EQ(pipe(list), 0);
    const pid_t pid = start_program(folder, STDERR_FILENO, list[1], {"-v", "multi.cif"});
    ::close(list[1]);
    struct Reap {
        pid_t pid;
        int list;
        ~Reap()
        {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            ::close(list);
        }
    } reap{pid, list[0]};
    // The program waits to write the rest of its list.
    const int waiting = wait_until_full(list[0]);
    const int capacity = fcntl(list[0], F_GETPIPE_SZ);
    ASSERT_GT(waiting, capacity - full_but);
    kill(pid, SIGINT);
    const std::string listed = read_all(list[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    reap.pid = -1;
    Folder files = read_folder(folder);
    files.erase("multi.cif");

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    // Each file's line is written once it is closed, so the signal comes while
    // blocks are still read: the files made are whole, numbered from 1 on, and
    // each listed file is one of them.
    ASSERT_FALSE(files.empty());
    for (std::size_t n = 1; n <= files.size(); ++n) {
        const std::string name = std::to_string(n) + ".cif";
        ASSERT_TRUE(files.contains(name)) << name;
        EXPECT_EQ(files[name], expected[name]) << name;
    }
    // Whole lines of the first files. Once the signal has come no write
    // waits, so the report goes only where the pipe had room for it then: it
    // may be missing, as the reader here begins only after the signal.
    std::size_t at = 0;
    std::size_t n = 0;
    for (std::size_t end; (end = listed.find('\n', at)) != std::string::npos && listed[at] != 'c'; at = end + 1) {
        ++n;
        ASSERT_EQ(listed.substr(at, end - at),
                  std::to_string(n) + ".cif: line " + std::to_string(2 * n - 1) + " data_b" + std::to_string(n));
    }
    EXPECT_GE(at, static_cast<std::size_t>(waiting));
    EXPECT_LE(n, files.size());
    const std::string report = listed.substr(at);
    EXPECT_TRUE(report.empty() || report == "cifsplit: interrupted\n" ||
                report == "cifsplit: interrupted; removed the unfinished '" + std::to_string(files.size() + 1) + ".cif'\n")
        << report;
}

// Standard error into a pipe that nobody reads: the reports of --check (which
// the files' writer makes) and the lines of -v wait on it. A signal still ends
// the run at once, and the manifest, a file, lists exactly the files kept,
// whole; what reached the pipe is whole lines about the first of them.
class ReportsOnAFullPipe : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ReportsOnAFullPipe, ASignalEndsTheRunAndTheManifestListsTheFilesKept)
{
    const TemporaryFolder temporary("cifsplit-reports");
    const fs::path& folder = temporary.path();
    // Each block refused by the check: a tag twice.
    const std::string body = "_chemical_formula_sum C\n_cell_length_a 1\n_cell_length_a 2\n";
    std::string input;
    for (int i = 1; i <= 20'000; ++i)
        input += "data_b" + std::to_string(i) + "\n" + body;
    write_folder(folder, {{"dups.cif", input}, {"out/", ""}});
    std::vector<std::string> arguments = GetParam();
    for (const char* argument : {"--manifest=m.tsv", "-C", "out", "dups.cif"})
        arguments.push_back(argument);
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const pid_t pid = start_program(folder, STDERR_FILENO, errors[1], arguments);
    ::close(errors[1]);
    wait_until_full(errors[0]);
    int status = 0;
    const bool ended = ends_on_term(pid, status);
    const std::string reports = read_all(errors[0]);
    ::close(errors[0]);
    const Folder files = read_folder(folder / "out");
    const std::string rows = text_of(folder / "m.tsv");

    ASSERT_TRUE(ended) << "the run did not end within 5 s of the signal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    // The files kept are 1.cif on, whole; the one cut short is removed.
    ASSERT_FALSE(files.empty());
    for (std::size_t n = 1; n <= files.size(); ++n) {
        const std::string name = std::to_string(n) + ".cif";
        ASSERT_TRUE(files.contains(name)) << name;
        EXPECT_EQ(files.at(name), "data_" + std::to_string(n) + "\n" + body) << name;
    }
    std::string listed = "file\tinput\tline\tblock\n";
    for (std::size_t n = 1; n <= files.size(); ++n)
        listed += "out/" + std::to_string(n) + ".cif\tdups.cif\t" + std::to_string(4 * n - 3) + "\tb" +
                  std::to_string(n) + "\n";
    EXPECT_TRUE(rows == listed) << "the manifest lists " << std::count(rows.begin(), rows.end(), '\n') - 1
                                << " files of " << files.size();
    // Whole lines, of files kept, in order; the interrupt's report, when it found room, last.
    const bool checked = std::ranges::count(GetParam(), "--check") > 0;
    const bool verbose = std::ranges::count(GetParam(), "-v") > 0;
    std::size_t at = 0;
    for (std::size_t n = 1; at < reports.size() && !reports.substr(at).starts_with("cifsplit: interrupted"); ++n) {
        ASSERT_LE(n, files.size());
        const std::string name = "out/" + std::to_string(n) + ".cif";
        for (const std::string& line :
             {checked ? "cifsplit: " + name + " is not valid CIF: " + name + ":4 in data_" + std::to_string(n) +
                            ": duplicate tag _cell_length_a\n"
                      : std::string(),
              verbose ? name + ": line " + std::to_string(4 * n - 3) + " data_b" + std::to_string(n) + "\n"
                      : std::string()}) {
            if (at == reports.size())
                break;
            ASSERT_EQ(reports.substr(at, line.size()), line) << "at byte " << at;
            at += line.size();
        }
    }
    if (at < reports.size()) {
        EXPECT_TRUE(reports.substr(at) == "cifsplit: interrupted\n" ||
                    reports.substr(at) == "cifsplit: interrupted; removed the unfinished 'out/" +
                                              std::to_string(files.size() + 1) + ".cif'\n")
            << reports.substr(at);
    }
}

INSTANTIATE_TEST_SUITE_P(LiveInput, ReportsOnAFullPipe,
                         ::testing::Values(std::vector<std::string>{"--check"}, std::vector<std::string>{"-v"},
                                           std::vector<std::string>{"--check", "-v"}),
                         [](const auto& info) {
                             return info.param.size() == 2 ? std::string("check_and_verbose")
                                                           : info.param[0] == "-v" ? "verbose" : "check";
                         });

// A FIFO's open waits for a writer: a signal then is an interrupt as any other.
TEST(LiveInput, ASignalWhileAFifoWaitsForItsWriter)
{
    const TemporaryFolder temporary("cifsplit-open");
    const fs::path& folder = temporary.path();
    ASSERT_EQ(mkfifo((folder / "f").c_str(), 0600), 0);
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const pid_t pid = start_program(folder, STDERR_FILENO, errors[1], {"f"});
    ::close(errors[1]);
    // Asleep in the open, and not before it (where the signal would end it unseen).
    const auto asleep_in_open = [&] {
        std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
        std::string where;
        std::getline(wchan, where);
        return where.find("partner") != std::string::npos || where.find("fifo") != std::string::npos;
    };
    for (int i = 0; i < 500 && !asleep_in_open(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool waited = asleep_in_open();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string reports = read_all(errors[0]);
    ::close(errors[0]);
    // Nothing made: the FIFO alone is there (and not read, which would wait).
    const auto entries = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    if (!waited)
        GTEST_SKIP() << "/proc does not tell where the program waits";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_EQ(reports, "cifsplit: interrupted\n");
    EXPECT_EQ(entries, 1);
}

// An input's last file is closed and listed when the input ends: a FIFO input
// after it that never opens, or standard input that never gives a line,
// keeps nothing of it unlisted.
class NextInputWaits : public ::testing::TestWithParam<std::string> {};

TEST_P(NextInputWaits, AnInputsFilesAreListedBeforeTheNextInputOpens)
{
    const bool fifo = GetParam() == "f";
    const TemporaryFolder temporary("cifsplit-open");
    const fs::path& folder = temporary.path();
    {
        std::ofstream(folder / "a.cif") << "data_x\n_chemical_formula_sum C\ndata_y\n_chemical_formula_sum D\n";
    }
    ASSERT_TRUE(!fifo || mkfifo((folder / "f").c_str(), 0600) == 0);
    int errors[2], input[2];
    ASSERT_EQ(pipe(errors), 0);
    ASSERT_EQ(pipe(input), 0);  // held open, never written
    const pid_t pid = start_program(folder, STDERR_FILENO, errors[1], {"-v", "--manifest=m.tsv", "a.cif", GetParam()},
                                    input[0]);
    ::close(errors[1]);
    ::close(input[0]);
    const auto asleep_in_open = [&] {
        std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
        std::string where;
        std::getline(wchan, where);
        return fifo ? where.find("partner") != std::string::npos || where.find("fifo") != std::string::npos
                    : where.find("pipe") != std::string::npos || where.find("poll") != std::string::npos;
    };
    for (int i = 0; i < 500 && !asleep_in_open(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool waited = asleep_in_open();
    // What the run has told while it waits, before the signal makes it tell the rest.
    fcntl(errors[0], F_SETFL, O_NONBLOCK);
    std::string told;
    char piece[4096];
    for (ssize_t got; (got = ::read(errors[0], piece, sizeof piece)) > 0;)
        told.append(piece, static_cast<std::size_t>(got));
    const std::string listed = text_of(folder / "m.tsv");
    const bool second_named = fs::exists(folder / "2.cif");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    fcntl(errors[0], F_SETFL, 0);
    const std::string rest = read_all(errors[0]);
    ::close(errors[0]);
    ::close(input[1]);
    if (!waited)
        GTEST_SKIP() << "/proc does not tell where the program waits";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_EQ(told, "1.cif: a.cif line 1 data_x\n2.cif: a.cif line 3 data_y\n");
    EXPECT_EQ(listed, "file\tinput\tline\tblock\n1.cif\ta.cif\t1\tx\n2.cif\ta.cif\t3\ty\n");
    EXPECT_TRUE(second_named);
    EXPECT_EQ(rest, "cifsplit: interrupted\n");
}

INSTANTIATE_TEST_SUITE_P(LiveInput, NextInputWaits, ::testing::Values("f", "-"),
                         [](const auto& info) { return info.param == "f" ? "fifo" : "standard_input"; });

}  // namespace
}  // namespace cifsplit::testing

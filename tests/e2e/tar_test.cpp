// The outputs as one tar archive (--tar): read by tar itself, extracted and
// compared byte for byte with the files of the same run in a folder, after a
// success, an error and an interrupt.

#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "e2e/harness.h"

namespace cifsplit::testing {
namespace {

namespace fs = std::filesystem;

std::string block(const std::string& name, const std::string& formula = "C")
{
    return "data_" + name + "\n_chemical_formula_sum " + formula + "\n_cell_length_a 5\n";
}

// A publication header, which joins the first structure's file, and `count` structures.
std::string paper(int count)
{
    std::string text = "data_global\n_journal_name_full 'A Journal'\n_publ_section_title\n;\nA title\n;\n";
    for (int i = 1; i <= count; ++i)
        text += block("s" + std::to_string(i));
    return text;
}

class Scratch {
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "cifsplit-tar-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
    }
    ~Scratch() { fs::remove_all(path); }
    fs::path path;
};

// What `command` writes on standard output, and its exit status.
std::pair<std::string, int> shell(const std::string& command)
{
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

struct Listing {
    std::string names;  // as tar -t lists them, one a line
    int status = -1;
    Folder files;  // as tar -x extracts them
};

// The archive as tar reads it.
Listing read_archive(const std::string& bytes)
{
    Scratch scratch;
    const fs::path archive = scratch.path / "a.tar";
    std::ofstream(archive, std::ios::binary) << bytes;
    Listing listing;
    std::tie(listing.names, listing.status) = shell("tar -tf '" + archive.string() + "' 2>/dev/null");
    fs::create_directory(scratch.path / "x");
    if (listing.status == 0 &&
        shell("tar -xf '" + archive.string() + "' -C '" + (scratch.path / "x").string() + "' 2>&1").second == 0)
        listing.files = read_folder(scratch.path / "x");
    return listing;
}

// The files named `names`, one a line, in the order given.
std::string lines(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

RunOptions with(std::vector<std::string> arguments, std::vector<std::string> environment = {})
{
    RunOptions options;
    options.arguments = std::move(arguments);
    options.environment = std::move(environment);
    return options;
}

// The files that are not the input.
Folder outputs(Folder files, const std::vector<std::string>& inputs)
{
    for (const std::string& input : inputs)
        files.erase(input);
    return files;
}

// A member past 4 MiB is held in a temporary file, not in memory.
std::string large_block()
{
    std::string text = block("big");
    const std::string line = "_cell_length_b 6.0000000000000000000000000000000000000000000000\n";
    while (text.size() < (std::size_t{5} << 20))
        text += line;
    return text;
}

// Stands in a case's input for large_block(), made only when the case runs:
// gtest copies its parameters many times over while it registers the tests.
const std::string large_mark = "@large block@";

Folder with_large_blocks(Folder inputs)
{
    for (auto& [name, bytes] : inputs)
        for (std::size_t at; (at = bytes.find(large_mark)) != std::string::npos;)
            bytes.replace(at, large_mark.size(), large_block());
    return inputs;
}

struct TarCase {
    std::string name;
    Folder inputs;
    std::vector<std::string> arguments;  // before the inputs
    std::vector<std::string> members;    // in the archive's order
    std::vector<std::string> tables{"--manifest=m.tsv"};  // in both runs
    int status = 0;
};

void PrintTo(const TarCase& c, std::ostream* os) { *os << c.name; }

class AgainstTheFolder : public ::testing::TestWithParam<TarCase> {};

// The same run into a folder, into an archive file and onto standard output:
// the archive lists the files in number order, extracts to them byte for
// byte, and -v, --check and the tables name the members as they named the files.
TEST_P(AgainstTheFolder, HoldsTheFilesOfTheSameRun)
{
    TarCase c = GetParam();
    c.inputs = with_large_blocks(std::move(c.inputs));
    std::vector<std::string> input_names;
    for (const auto& [name, bytes] : c.inputs)
        input_names.push_back(name);
    const auto arguments = [&](std::vector<std::string> more) {
        std::vector<std::string> all = c.arguments;
        all.insert(all.end(), more.begin(), more.end());
        all.insert(all.end(), input_names.begin(), input_names.end());
        return all;
    };
    std::vector<std::string> reported = c.tables;
    reported.push_back("-v");
    const RunResult folder = run_cifsplit(c.inputs, "", with(arguments(reported)));
    ASSERT_EQ(folder.status, c.status) << folder.err;
    Folder files = outputs(folder.files, input_names);
    Folder tables;
    for (const std::string& option : c.tables) {
        const std::string table = option.substr(option.find('=') + 1);
        tables[table] = files[table];
        files.erase(table);
    }

    reported.push_back("--tar=out.tar");
    const RunResult into_file = run_cifsplit(c.inputs, "", with(arguments(reported)));
    ASSERT_EQ(into_file.status, c.status) << into_file.err;
    EXPECT_EQ(into_file.err, folder.err);
    Folder left = outputs(into_file.files, input_names);
    const Listing listing = read_archive(left["out.tar"]);
    left.erase("out.tar");
    EXPECT_EQ(left, tables) << "files beside the archive";
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.names, lines(c.members));
    EXPECT_EQ(listing.files, files);

    const RunResult onto_output = run_cifsplit(c.inputs, "", with(arguments({"--tar=-"})));
    ASSERT_EQ(onto_output.status, c.status) << onto_output.err;
    EXPECT_EQ(outputs(onto_output.files, input_names), Folder{});
    EXPECT_EQ(read_archive(onto_output.out).files, files);
}

INSTANTIATE_TEST_SUITE_P(
    Tar, AgainstTheFolder,
    ::testing::Values(
        TarCase{"numbered_with_the_removed_lines", {{"b.cif", paper(3)}}, {}, {"1.cif", "2.cif", "3.cif"},
                {"--manifest=m.tsv", "--removed=r.tsv"}},
        TarCase{"two_inputs_and_a_template",
                {{"a.cif", paper(2)}, {"b.cif", paper(1)}},
                {"-n", "9", "--name={input}-{n:3}-{block}.cif"},
                {"a-009-s1.cif", "a-010-s2.cif", "b-011-s1.cif"}},
        // Past 100 bytes, a name the ustar header cannot hold.
        TarCase{"a_long_name", {{"b.cif", block(std::string(190, 'y'))}}, {"--name={block}.cif"},
                {std::string(190, 'y') + ".cif"}},
        TarCase{"checked_in_the_classic_form", {{"b.cif", paper(2)}}, {"--check", "--classic"}, {"1.cif", "2.cif"}},
        TarCase{"a_member_the_check_refuses", {{"b.cif", block("a") + "_cell_length_a 6\n" + block("b")}}, {"--check"},
                {"1.cif", "2.cif"}, {"--manifest=m.tsv"}, 3},
        TarCase{"a_member_held_in_a_temporary_file", {{"b.cif", block("a") + large_mark + block("c")}}, {},
                {"1.cif", "2.cif", "3.cif"}},
        // A failed input's members never reach the archive, and their numbers
        // go to the next input, as its files do in a folder.
        TarCase{"keep_going_past_a_failed_input",
                {{"a.cif", paper(2)}, {"b.cif", block("p") + block("q") + "loop_\n"}, {"c.cif", paper(1)}},
                {"-k"},
                {"1.cif", "2.cif", "3.cif"},
                {"--manifest=m.tsv", "--removed=r.tsv"},
                1},
        // Names held back by a failed input are free again.
        TarCase{"keep_going_names_a_member_again",
                {{"a.cif", block("x") + block("y")},
                 {"b.cif", block("z") + large_mark + "_publ_section_comment\n;\nno end\n"},
                 {"c.cif", block("z") + block("big")}},
                {"-k", "--name={block}.cif"},
                {"x.cif", "y.cif", "z.cif", "big.cif"},
                {"--manifest=m.tsv"},
                1}),
    [](const auto& info) { return info.param.name; });

// Two runs give the same archive: the same metadata on every member.
TEST(Tar, TwoRunsGiveTheSameArchive)
{
    const Folder input{{"b.cif", paper(3)}};
    const RunOptions options = with({"--tar=-", "b.cif"}, {"SOURCE_DATE_EPOCH=1700000000"});
    const RunResult first = run_cifsplit(input, "", options);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const RunResult second = run_cifsplit(input, "", options);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    Scratch scratch;
    std::ofstream(scratch.path / "a.tar", std::ios::binary) << first.out;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", 0666 & ~mask);
    // Owner 0 without names, the umask's mode, the time given.
    EXPECT_EQ(shell("tar --utc --numeric-owner --full-time -tvf '" + (scratch.path / "a.tar").string() +
                    "' | awk '{ print $1, $2, $4, $5, $6 }'")
                  .first,
              lines({"-rw-r--r-- 0/0 2023-11-14 22:13:20 1.cif", "-rw-r--r-- 0/0 2023-11-14 22:13:20 2.cif",
                     "-rw-r--r-- 0/0 2023-11-14 22:13:20 3.cif"}))
        << "with the umask's mode " << mode;

    const RunResult refused = run_cifsplit(input, "", with({"--tar=-", "b.cif"}, {"SOURCE_DATE_EPOCH=yesterday"}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "cifsplit: SOURCE_DATE_EPOCH is not a count of seconds: 'yesterday'\n");
    EXPECT_EQ(refused.out, "");
}

struct Refusal {
    std::string name;
    std::vector<std::string> arguments;
    std::string err;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class UsageErrors : public ::testing::TestWithParam<Refusal> {};

// Standard output holds the archive alone, and the archive takes the place of a folder.
TEST_P(UsageErrors, CreateNothing)
{
    const Refusal& c = GetParam();
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("b.cif");
    const RunResult run = run_cifsplit({{"b.cif", paper(1)}, {"d/", ""}}, "", with(arguments));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "cifsplit: " + c.err + "\nTry 'cifsplit --help'.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.files, (Folder{{"b.cif", paper(1)}, {"d/", ""}}));
}

INSTANTIATE_TEST_SUITE_P(
    Tar, UsageErrors,
    ::testing::Values(
        Refusal{"manifest_on_standard_output", {"--manifest=-", "--tar=-"},
                "'--tar=-' and '--manifest=-' both write to standard output"},
        Refusal{"removed_on_standard_output", {"--tar=-", "--removed=-"},
                "'--tar=-' and '--removed=-' both write to standard output"},
        Refusal{"a_folder", {"-C", "d", "--tar=out.tar"}, "'--tar' cannot go with '-C'"},
        Refusal{"no_name", {"--tar="}, "option '--tar' needs a file name"}),
    [](const auto& info) { return info.param.name; });

// Two members of one name end the run at the second, as two files do; the
// archive ends after the members before it.
TEST(Tar, TwoMembersOfOneNameEndTheRun)
{
    // A template without {n}: found before the file is written.
    const Folder twice{{"b.cif", block("x") + block("y") + block("x")}};
    const RunResult named = run_cifsplit(twice, "", with({"--tar=out.tar", "--name={block}.cif", "b.cif"}));
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, "cifsplit: cannot create 'x.cif' for block 'x' (line 7 of 'b.cif'): File exists; put {n} "
                         "in --name; the archive 'out.tar' ends after y.cif\n");
    Listing listing = read_archive(named.files.at("out.tar"));
    EXPECT_EQ(listing.names, lines({"x.cif", "y.cif"}));

    // With {n}, two names alike all the same: 1 and "1x", 11 and "x".
    std::string eleven = block("1x");
    for (int i = 2; i <= 10; ++i)
        eleven += block("b" + std::to_string(i));
    eleven += block("x");
    const RunResult numbered = run_cifsplit({{"b.cif", eleven}}, "", with({"--tar=out.tar", "--name={n}{block}", "b.cif"}));
    const RunResult in_folder = run_cifsplit({{"b.cif", eleven}}, "", with({"--name={n}{block}", "b.cif"}));
    EXPECT_EQ(in_folder.err, "cifsplit: cannot create '11x': File exists\n");
    EXPECT_EQ(numbered.status, 1);
    EXPECT_EQ(numbered.err, "cifsplit: cannot create '11x': File exists; the archive 'out.tar' ends after 10b10\n");
    listing = read_archive(numbered.files.at("out.tar"));
    EXPECT_EQ(listing.status, 0);
    Folder files = outputs(in_folder.files, {"b.cif"});
    EXPECT_EQ(listing.files, files);
}

// After an error the archive ends after the last whole member, which tar
// reads; the block cut short is no member, where the folder keeps it as
// incomplete. An archive that got no member is removed.
TEST(Tar, AnErrorEndsTheArchiveAfterTheLastWholeMember)
{
    const Folder input{{"b.cif", paper(2) + "data_c\n_cell_length_a 5.0\n_publ_section_comment\n;\nsome text\n"}};
    const RunResult folder = run_cifsplit(input, "", with({"b.cif"}));
    ASSERT_EQ(folder.err, "cifsplit: unexpected end of file in 'b.cif'; 3.cif is incomplete\n");
    Folder whole = outputs(folder.files, {"b.cif"});
    whole.erase("3.cif");

    const RunResult tar = run_cifsplit(input, "", with({"-v", "--tar=out.tar", "b.cif"}));
    EXPECT_EQ(tar.status, 1);
    EXPECT_EQ(tar.err, "1.cif: line 1 data_global, line 7 data_s1\n2.cif: line 10 data_s2\n"
                       "cifsplit: unexpected end of file in 'b.cif'; the archive 'out.tar' ends after 2.cif\n");
    const Listing listing = read_archive(tar.files.at("out.tar"));
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.files, whole);

    // The record of removed lines names the members alone, not the block cut short.
    const Folder removing{{"b.cif", block("a") + "_computing_structure_solution x\n" +
                                        "data_c\n_cell_length_a 5.0\n_computing_structure_solution y\n"
                                        "_publ_section_comment\n;\nsome text\n"}};
    const RunResult removed = run_cifsplit(removing, "", with({"--removed=-", "--tar=out.tar", "b.cif"}));
    EXPECT_EQ(removed.out, "file\tinput\tline\treason\ttext\n1.cif\tb.cif\t4\tremoved item\t_computing_structure_solution x\n");

    const RunResult onto_output = run_cifsplit(input, "", with({"--tar=-", "b.cif"}));
    EXPECT_EQ(onto_output.err, "cifsplit: unexpected end of file in 'b.cif'; the archive '-' ends after 2.cif\n");
    EXPECT_EQ(read_archive(onto_output.out).files, whole);

    // A header overflow the same, and the overflow's line is left off the archive.
    std::string journal = "data_h\n";
    for (int i = 0; i < 501; ++i)
        journal += "_journal_name_full 'A Journal'\n";
    const RunResult overflow = run_cifsplit({{"b.cif", paper(2) + journal + block("d")}}, "", with({"--tar=-", "b.cif"}));
    EXPECT_EQ(overflow.status, 1);
    EXPECT_EQ(overflow.err, "cifsplit: a publication header of more than 500 lines in 'b.cif'; the archive '-' ends "
                            "after 2.cif\n");
    EXPECT_EQ(read_archive(overflow.out).files, whole);

    const Folder nothing{{"b.cif", "data_c\n_cell_length_a 5.0\n_publ_section_comment\n;\nsome text\n"}};
    const RunResult none = run_cifsplit(nothing, "", with({"--tar=out.tar", "--manifest=m.tsv", "b.cif"}));
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "cifsplit: unexpected end of file in 'b.cif'\n");
    EXPECT_EQ(none.files, nothing);
    const RunResult empty = run_cifsplit(nothing, "", with({"--tar=-", "b.cif"}));
    EXPECT_EQ(empty.err, "cifsplit: unexpected end of file in 'b.cif'; the archive '-' ends with no member\n");
    EXPECT_EQ(empty.out, std::string(1024, '\0'));
}

// An archive that cannot be written is reported by its name.
TEST(Tar, AFullDiskIsReported)
{
    RunOptions options = with({"--tar=out.tar", "b.cif"});
    options.file_size_limit = 4096;
    const RunResult run = run_cifsplit({{"b.cif", paper(40)}}, "", options);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("cifsplit: cannot write 'out.tar': File too large; the archive 'out.tar' is cut "
                                    "short after "))
        << run.err;
}

// A run into an archive writes nothing in its working folder: the rows and
// the journal that wait go to the temporary folder, so a folder the run
// cannot write in (here /proc) is no matter.
TEST(Tar, WhatWaitsGoesToTheTemporaryFolder)
{
    // Past the rows the writer holds before it spills them.
    std::string big = block("big");
    for (int i = 0; i < 150000; ++i)
        big += "_audit_creation_date " + std::string(60, 'x') + "\n";
    Scratch scratch;
    const fs::path input = scratch.path / "big.cif";
    std::ofstream(input, std::ios::binary) << big;
    for (const std::string keep_going : {"", "-k "}) {
        SCOPED_TRACE(keep_going);
        const std::string table = (scratch.path / ("r" + std::to_string(keep_going.size()) + ".tsv")).string();
        // Not through the harness, which would read the folder's files after the run.
        const auto [names, status] = shell("cd /proc && '" + std::string(CIFSPLIT_BINARY) + "' " + keep_going +
                                           "--tar=- --removed='" + table + "' '" + input.string() +
                                           "' 2>&1 | tar -tf - 2>&1");
        EXPECT_EQ(status, 0);
        EXPECT_EQ(names, lines({"1.cif"}));
        std::ifstream rows(table);
        EXPECT_EQ(std::count(std::istreambuf_iterator<char>(rows), {}, '\n'), 150001);  // the header, and a row a removed line
    }
}

// Members held back that the temporary folder cannot take end the run: the
// archive ends after the members of the inputs that ended, readable.
TEST(Tar, AKeptGoingRunEndsTheArchiveWhenAMemberCannotBeHeldBack)
{
    std::string large = block("big");
    while (large.size() < (std::size_t{1} << 20))
        large += "_cell_length_b 6.0000000000000000000000000000000000000000000000\n";
    RunOptions options = with({"-k", "--tar=-", "a.cif", "b.cif"});
    options.file_size_limit = 3 << 19;  // past the first of two 1 MiB members
    const RunResult run = run_cifsplit({{"a.cif", block("a")}, {"b.cif", large + large}}, "", options);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("cifsplit: cannot hold a member in '")) << run.err;
    EXPECT_TRUE(run.err.ends_with("': File too large; the archive '-' ends after 1.cif\n")) << run.err;
    const Listing listing = read_archive(run.out);
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.names, lines({"1.cif"}));
}

// The program split `input` from a FIFO, its archive on standard output
// into a pipe the test reads or leaves, its errors into a file.
class LiveArchive {
public:
    // `pipe_size`: the room of the archive's pipe, when not the default.
    // `before`: files in its folder, the input's name in.cif last on the command line.
    explicit LiveArchive(std::vector<std::string> arguments, int pipe_size = 0, const Folder& before = {})
    {
        write_folder(scratch_.path, before);
        const fs::path input = scratch_.path / "in.cif";
        if (mkfifo(input.c_str(), 0600) != 0 || pipe(out_) != 0)
            throw std::runtime_error("cannot make a pipe");
        if (pipe_size > 0)
            ::fcntl(out_[1], F_SETPIPE_SZ, pipe_size);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out_[1], STDOUT_FILENO);
            ::close(out_[0]);
            const int err = ::open((scratch_.path / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, STDERR_FILENO);
            if (chdir(scratch_.path.c_str()) != 0)
                _exit(127);
            std::vector<char*> argv{const_cast<char*>(CIFSPLIT_BINARY)};
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(const_cast<char*>("in.cif"));
            argv.push_back(nullptr);
            execv(CIFSPLIT_BINARY, argv.data());
            _exit(127);
        }
        ::close(out_[1]);
        input_ = ::open(input.c_str(), O_WRONLY);
    }
    ~LiveArchive()
    {
        if (!waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        ::close(input_);
        ::close(out_[0]);
    }

    void feed(const std::string& text) { ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
    // Feeds what the program takes of `text` within a second, without waiting on it.
    void feed_some(std::string_view text)
    {
        ::fcntl(input_, F_SETFL, ::fcntl(input_, F_GETFL) | O_NONBLOCK);
        for (int i = 0; i < 100 && !text.empty(); ++i) {
            const ssize_t n = ::write(input_, text.data(), text.size());
            if (n > 0)
                text.remove_prefix(static_cast<std::size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Reads the archive's bytes until `bytes` have come, a few seconds at the most.
    void read_until(std::size_t bytes)
    {
        for (int i = 0; i < 500 && out_bytes.size() < bytes; ++i) {
            char buffer[65536];
            pollfd ready{out_[0], POLLIN, 0};
            if (::poll(&ready, 1, 10) == 1) {
                const ssize_t n = ::read(out_[0], buffer, sizeof buffer);
                if (n <= 0)
                    return;
                out_bytes.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    // Signals the program; its exit status, once it has ended within 5 s.
    int stop(int signal)
    {
        kill(pid_, signal);
        int status = 0;
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                waited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    // The rest of the archive's bytes, once the program has ended.
    void read_rest()
    {
        char buffer[65536];
        for (ssize_t n; (n = ::read(out_[0], buffer, sizeof buffer)) > 0;)
            out_bytes.append(buffer, static_cast<std::size_t>(n));
    }
    std::string errors() const
    {
        std::ifstream in(scratch_.path / "err", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::string out_bytes;

private:
    Scratch scratch_;
    pid_t pid_ = -1;
    int input_ = -1;
    int out_[2] = {-1, -1};
    bool waited_ = false;
};

// An interrupt while the input keeps the run waiting: the archive ends after
// the members finished by then, as tar reads it.
TEST(Tar, AnInterruptEndsTheArchive)
{
    LiveArchive run({"--tar=-"});
    run.feed(paper(2) + "data_c\n_chemical_formula_sum C\n");
    // The second member is written out before the input is read again:
    // headers and data of two members.
    run.read_until(4 * 512);
    EXPECT_EQ(run.stop(SIGINT), 128 + SIGINT);
    run.read_rest();
    EXPECT_EQ(run.errors(), "cifsplit: interrupted; the archive '-' ends after 2.cif\n");
    const Listing listing = read_archive(run.out_bytes);
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.names, lines({"1.cif", "2.cif"}));
}

// An interrupt of a kept-going run: the archive ends after the last input
// that ended, as tar reads it; the members of the input cut short are not
// in it, nor what they made known.
TEST(Tar, AnInterruptEndsAKeptGoingArchiveAfterTheLastInputEnded)
{
    LiveArchive run({"-k", "-v", "--tar=-", "first.cif"}, 0, {{"first.cif", block("a") + block("b")}});
    // Two members, headers and data, once the first input has ended.
    run.read_until(4 * 512);
    run.feed(paper(2) + "data_c\n_chemical_formula_sum C\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(run.stop(SIGINT), 128 + SIGINT);
    run.read_rest();
    EXPECT_EQ(run.errors(), "1.cif: first.cif line 1 data_a\n2.cif: first.cif line 4 data_b\n"
                            "cifsplit: interrupted; the archive '-' ends after 2.cif\n");
    const Listing listing = read_archive(run.out_bytes);
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.names, lines({"1.cif", "2.cif"}));
    EXPECT_EQ(listing.files, (Folder{{"1.cif", "data_1\n_chemical_formula_sum C\n_cell_length_a 5\n"},
                                     {"2.cif", "data_2\n_chemical_formula_sum C\n_cell_length_a 5\n"}}));
}

// An interrupt while the archive's reader takes nothing: the run ends at once
// by the signal, and says the archive is cut short. The pipe holds the
// archive of the first buffers, which the reading thread writes itself, so
// that it is the writer's thread that waits on the reader, and the reading
// thread on the writer or the input.
TEST(Tar, AnInterruptDoesNotWaitForTheArchivesReader)
{
    LiveArchive run({"--tar=-"}, 1 << 20);
    // More than the pipe holds.
    std::string text;
    for (int i = 1; i <= 3000; ++i)
        text += block("s" + std::to_string(i), std::string(300, 'C'));
    run.feed_some(text);
    EXPECT_EQ(run.stop(SIGTERM), 128 + SIGTERM);
    const std::string errors = run.errors();
    EXPECT_TRUE(errors.starts_with("cifsplit: interrupted; the archive '-' is cut short after ")) << errors;
    run.read_rest();
    EXPECT_GT(run.out_bytes.size(), 0u);
}

}  // namespace
}  // namespace cifsplit::testing

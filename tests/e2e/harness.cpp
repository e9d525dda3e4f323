/*
 * Turns a map of names to bytes into a real folder, runs a child process in it, and reads the
 * folder back into the same kind of map, so that before and after can be compared by value.
 * run_cifsplit makes the round trip: scratch folders, fork, redirection and limits in the child,
 * waiting in the parent, then collecting results before removal. expect_run lays a case's created
 * files over its starting files and compares the sum with what came back.
 */
#include "e2e/harness.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace cifsplit::testing {

namespace {

constexpr std::string_view link_mark = "-> ";

// A file that cannot be opened gives an empty string, not an error. run_cifsplit relies on this
// when a stream goes to /dev/full, since no capture file is then created.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void spit(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

void write_folder(const fs::path& root, const Folder& files)
{
    // The map yields names in byte order, so "d/" is made before "d/x". A link does not create its
    // parent folder: that must come from an earlier entry or exist already.
    for (const auto& [name, bytes] : files) {
        const fs::path path = root / name;
        if (name.ends_with('/'))
            fs::create_directories(path);
        else if (bytes.starts_with(link_mark))
            fs::create_symlink(bytes.substr(link_mark.size()), path);
        else {
            fs::create_directories(path.parent_path());
            spit(path, bytes);
        }
    }
}

Folder read_folder(const fs::path& root)
{
    Folder files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(root).string();
        // Links are tested first because is_directory follows them: a link to a folder would
        // otherwise be recorded as a folder and lose its target.
        if (it->is_symlink())
            files[name] = std::string(link_mark) + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) {
            // A folder with something in it gets no entry of its own, as names such as "d/x"
            // already imply it.
            if (fs::is_empty(it->path()))
                files[name + "/"] = "";
        } else
            files[name] = slurp(it->path());
    }
    return files;
}

TemporaryFolder::TemporaryFolder(std::string_view stem)
{
    std::string pattern = (fs::temp_directory_path() / stem).string() + "-XXXXXX";
    // mkdtemp replaces the X's inside the string itself, so `pattern` holds the real name only
    // after this call.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // The overload taking an error code does not throw on a failed removal, which in a destructor
    // would end the whole test process.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

RunResult run_cifsplit(const Folder& before, std::string_view answers, const RunOptions& options)
{
    std::string pattern = (fs::temp_directory_path() / "cifsplit-e2e-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    const bool own_folder = options.folder.empty();
    const fs::path work = own_folder ? fs::path(pattern) : options.folder;
    // The captures live beside the scratch folder, not in it, so they do not appear among the
    // files read back from `work`.
    const fs::path io = pattern + ".io";
    fs::create_directory(io);
    write_folder(work, before);
    spit(io / "stdin", answers);

    const pid_t pid = fork();
    if (pid == 0) {
        // Opened before the chdir below, so a relative `stdin_path` is resolved against the test
        // process's own folder.
        const int in =
            ::open(options.stdin_path.empty() ? (io / "stdin").c_str() : options.stdin_path.c_str(), O_RDONLY);
        const auto stream = [&](RunOptions::Stream to, const char* capture) {
            return ::open(to == RunOptions::Stream::full ? "/dev/full" : (io / capture).c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC, 0600);
        };
        const int out = stream(options.out, "stdout");
        const int err = stream(options.err, "stderr");
        // A setup failure ends in status 127. _exit skips the exit handlers and the buffered
        // output that the child inherited from the test process.
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(work.c_str()) != 0)
            _exit(127);
        // Only the three standard descriptors go to the program.
        for (const int fd : {in, out, err})
            if (fd > 2)
                ::close(fd);
        if (options.out == RunOptions::Stream::closed)
            ::close(1);
        if (options.err == RunOptions::Stream::closed)
            ::close(2);
        // putenv keeps the pointer instead of copying, so the loop must go by reference: the
        // strings in `options` live until execv.
        for (const std::string& variable : options.environment)
            putenv(const_cast<char*>(variable.c_str()));
        // Limits are set after the fork, so they bind the child and whatever it executes, and
        // leave the test process alone.
        if (options.file_size_limit > 0) {
            const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                               static_cast<rlim_t>(options.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.address_space_limit > 0) {
            const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                               static_cast<rlim_t>(options.address_space_limit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        // `argv` only borrows its pointers, so this string must outlive the execv call. When
        // measuring, the words become: /usr/bin/time -f %M -o <rss file> <program> <arguments>.
        const std::string rss_file = (io / "rss").string();
        std::vector<char*> argv;
        if (options.measure_memory)
            for (const char* word : {"/usr/bin/time", "-f", "%M", "-o"})
                argv.push_back(const_cast<char*>(word));
        if (options.measure_memory)
            argv.push_back(const_cast<char*>(rss_file.c_str()));
        argv.push_back(const_cast<char*>(options.program.empty() ? CIFSPLIT_BINARY : options.program.c_str()));
        for (const std::string& argument : options.arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (options.signal != 0) {
        const fs::path trigger = work / options.signal_once_created;
        // WNOHANG gives 0 while the child still runs. If it ends before the trigger appears, this
        // call has already filled `status` and the loop stops without a signal. symlink_status
        // lets a dangling link count as created.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (fs::exists(fs::symlink_status(trigger))) {
                kill(pid, options.signal);
                waitpid(pid, &status, 0);
                break;
            }
            usleep(100);
        }
    } else {
        waitpid(pid, &status, 0);
    }

    RunResult result;
    // A child killed by signal 9 gives 137, as a shell would report it.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = slurp(io / "stdout");
    result.err = slurp(io / "stderr");
    if (options.measure_memory) {
        // The last line: a failed run's status line comes before it.
        std::istringstream lines(slurp(io / "rss"));
        for (std::string line; std::getline(lines, line);)
            result.max_rss_kb = std::atol(line.c_str());
    }
    if (!options.skip_files)
        result.files = read_folder(work);
    // A caller's folder stays; only the unused scratch folder is removed, which is still empty.
    if (own_folder)
        fs::remove_all(work);
    else
        fs::remove(pattern);
    fs::remove_all(io);
    return result;
}

std::string dialogue_output(int inserted)
{
    std::string out = " Enter name of multiple CIF (no extension) :"
                      " Enter number of first output cif files) :"
                      " Enter number of lines to add after data_ :";
    for (int i = 1; i <= inserted; ++i) {
        char line[40];
        // The number is right-aligned in 12 columns, so 1 follows eleven blanks. A line takes 25
        // characters, well within the buffer.
        std::snprintf(line, sizeof line, " Enter lines%12d\n", i);
        out += line;
    }
    return out;
}

std::string answers_for(std::string_view base_name, int first_number)
{
    // The defaults give "multi\n1\n0\n"; the closing 0 matches dialogue_output() with no inserted
    // lines.
    return std::string(base_name) + "\n" + std::to_string(first_number) + "\n0\n";
}

fs::path corpus_folder()
{
    const fs::path corpus = CIFSPLIT_CORPUS;
    return fs::is_directory(corpus) ? corpus : fs::path();
}

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

std::string case_name(const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; }

namespace {

// Byte for byte, without printing large files when they differ.
void expect_same_files(const Folder& expected, const Folder& got)
{
    // Failures here are not fatal, so one run reports every missing, differing and surplus file.
    // Contents are printed only when both versions together are under 4000 bytes.
    for (const auto& [name, bytes] : expected) {
        const auto found = got.find(name);
        if (found == got.end())
            ADD_FAILURE() << name << " is missing";
        else if (found->second != bytes)
            ADD_FAILURE() << name << " differs: " << (bytes.size() + found->second.size() < 4000
                                                          ? "expected [" + bytes + "], got [" + found->second + "]"
                                                          : "a large file");
    }
    for (const auto& [name, bytes] : got)
        if (!expected.contains(name))
            ADD_FAILURE() << name << " is there, and should not be";
}

}  // namespace

void expect_run(const RunCase& c, const RunResult& run)
{
    // A created file with the name of an earlier one replaces its expected bytes. A result made
    // with `skip_files` has no files, so each expected one would be reported missing.
    Folder expected = c.before;
    for (const auto& [name, bytes] : c.created)
        expected[name] = bytes;
    expect_same_files(expected, run.files);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
}

void expect_run(const RunCase& c) { expect_run(c, run_cifsplit(c.before, c.answers, c.options)); }

TEST_P(Runs, LeaveExactlyWhatTheCaseSays) { expect_run(GetParam()); }

RunCase one_block(const char* name, const std::string& body, const std::string& kept)
{
    // The input's header "data_x" comes back as "data_      1", the number right-aligned in seven
    // columns.
    const std::string input = "data_x\n" + body;
    return {.name = name, .before = {{"multi.cif", input}}, .created = {{"1.cif", "data_      1\n" + kept}}};
}

// The incomplete file is taken to be the last name in `created` by byte order, where "9.cif" comes
// after "10.cif". The file cut off must therefore sort last.
RunCase cut_short(const char* name, const std::string& input, const Folder& created)
{
    // The file being written when the input ended is named as incomplete.
    const std::string err = created.empty() ? end_of_file_error
                                            : "cifsplit: unexpected end of file in 'multi.cif'; " +
                                                  created.rbegin()->first + " is incomplete\n";
    return {.name = name, .before = {{"multi.cif", input}}, .created = created, .status = 1, .err = err};
}

}  // namespace cifsplit::testing

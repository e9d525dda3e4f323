#include "front/front.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "front/command_line.h"
#include "front/dialogue.h"
#include "io/errors.h"
#include "io/interrupt.h"
#include "io/line_reader.h"
#include "io/removed_log.h"
#include "io/run.h"

namespace cifsplit {

namespace {

// The name that error reports give standard input.
constexpr std::string_view standard_input_report = "standard input";

constexpr std::size_t largest_insert_file = std::size_t{1} << 20;

// The lines of a file, each as an inserted line: cut or padded to 80 columns.
std::vector<Line> lines_of_file(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw io_error("open", path, errno);
    std::string bytes;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            throw io_error("read", path, error);
        }
        // Its lines go into every file: a larger one is no list of lines.
        if (bytes.size() + static_cast<std::size_t>(got) > largest_insert_file) {
            ::close(fd);
            throw RunError("the insert file '" + path + "' is larger than 1 MiB");
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    std::vector<Line> lines;
    for (std::string_view rest = bytes; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return lines;
}

int split_named_file(const std::string& input_name, const SplitSettings& settings)
{
    const int fd = open_input(input_name);
    LineReader input(fd, input_name);
    const int status = split_into_files(input, settings, stdout, stderr);
    ::close(fd);
    return status;
}

int run_dialogue_and_split()
{
    const auto answers = run_dialogue(stdin, stdout);
    return answers ? split_named_file(answers->input_file_name, answers->settings) : 0;
}

int usage_error(const UsageError& error)
{
    put(stderr, {"cifsplit: ", error.what(), "\nTry 'cifsplit --help'.\n"});
    return 2;
}

int run_command_line(int argc, char** argv)
{
    CommandLine command;
    try {
        command = parse_command_line(argc, argv);
    } catch (const UsageError& error) {
        return usage_error(error);
    }
    if (command.action == CommandLine::Action::help) {
        show(stdout, usage_text(), standard_output_report);
        return 0;
    }
    if (command.action == CommandLine::Action::version) {
        show(stdout, version_text(), standard_output_report);
        return 0;
    }

    SplitSettings& settings = command.settings;
    int folder = -1;
    if (command.directory) {
        // O_PATH: a folder that can be written and searched will do, read or not.
        folder = ::open(command.directory->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) {
            // Only a folder that is not there, or is no folder, is the user's mistake.
            const int reason = errno;
            const RunError error = io_error("use the folder", *command.directory, reason);
            if (reason != ENOENT && reason != ENOTDIR)
                throw error;
            return usage_error(UsageError(error.what()));
        }
        settings.directory = folder;
        settings.shown_directory = *command.directory;
        if (!settings.shown_directory.ends_with('/'))
            settings.shown_directory += '/';
    }
    for (const std::string& text : command.insert_lines)
        settings.insert_lines.emplace_back(text);
    if (command.insert_file)
        for (Line& line : lines_of_file(*command.insert_file))
            settings.insert_lines.push_back(std::move(line));

    std::optional<RemovedLog> removed;
    if (command.removed_file) {
        removed.emplace(*command.removed_file);
        settings.removed = &*removed;
    }

    int status;
    if (command.input == standard_input_name) {
        LineReader input(STDIN_FILENO, std::string(standard_input_report));
        status = split_into_files(input, settings, stdout, stderr);
    } else {
        status = split_named_file(command.input, settings);
    }
    if (folder >= 0)
        ::close(folder);
    if (removed)
        try {
            removed->close();
        } catch (const RunError& error) {
            report(stderr, error.what());
            return 1;
        }
    return status;
}

// Descriptors 0 to 2 that are closed get /dev/null, open for reading only: no
// file of the run can take their numbers, and a write to them still fails.
bool open_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int null = ::open("/dev/null", O_RDONLY);  // the lowest free number: fd
        if (null < 0) {
            report(stderr, io_error("open", "/dev/null", errno).what());
            return false;
        }
        if (null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    return true;
}

int split_or_answer(int argc, char** argv)
{
    try {
        return argc <= 1 ? run_dialogue_and_split() : run_command_line(argc, argv);
    } catch (const RunError& error) {
        report(stderr, error.what());
        return 1;
    } catch (const Interrupted& stop) {
        end_by(stop.signal());
    } catch (const std::bad_alloc&) {
        report(stderr, "out of memory");
        return 1;
    } catch (const std::exception& error) {
        report(stderr, error.what());
        return 1;
    }
}

}  // namespace

int run_program(int argc, char** argv)
{
    if (!open_standard_descriptors())
        return 1;
    // A file-size limit then fails the write, which is reported, instead of
    // killing the run; a console that went away does not lose the files either.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    int status = split_or_answer(argc, argv);
    // Standard output is written unbuffered; a file system may still report
    // its failure only when the file is closed.
    if (::close(STDOUT_FILENO) != 0 && errno != EINTR && errno != EBADF) {
        report(stderr, io_error("write", standard_output_report, errno).what());
        status = 1;
    }
    // A signal that came as the run ended is not lost.
    if (const int signal = noted_interrupt())
        end_by(signal);
    return status;
}

}  // namespace cifsplit

#include "front/front.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <unistd.h>

#include "front/command_line.h"
#include "front/dialogue.h"
#include "front/settings.h"
#include "io/errors.h"
#include "io/line_reader.h"
#include "io/run.h"

namespace cifsplit {

namespace {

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
    report(stderr, error.what());
    std::fputs("Try 'cifsplit --help'.\n", stderr);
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
        std::fputs(usage_text().c_str(), stdout);
        return 0;
    }
    if (command.action == CommandLine::Action::version) {
        std::fputs(version_text().c_str(), stdout);
        return 0;
    }

    try {
        const RunSettings settings(command);
        // Every input is checked before anything is written.
        check_inputs(command.inputs);
        return split_into_files(command.inputs, settings.split(), stdout, stderr);
    } catch (const UsageError& error) {
        return usage_error(error);
    }
}

}  // namespace

int run_program(int argc, char** argv)
{
    // A file-size limit then fails the write, which is reported, instead of
    // killing the run; a console that went away does not lose the files either.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return argc <= 1 ? run_dialogue_and_split() : run_command_line(argc, argv);
    } catch (const RunError& error) {
        report(stderr, error.what());
        return 1;
    } catch (const std::bad_alloc&) {
        report(stderr, "out of memory");
        return 1;
    } catch (const std::exception& error) {
        report(stderr, error.what());
        return 1;
    }
}

}  // namespace cifsplit

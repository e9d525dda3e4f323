#include "front/front.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <new>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <utility>

#include "front/command_line.h"
#include "front/dialogue.h"
#include "front/input_list.h"
#include "front/settings.h"
#include "io/cif_check.h"
#include "io/errors.h"
#include "io/interrupt.h"
#include "io/manifest.h"
#include "io/removed_log.h"
#include "io/tar_output.h"
#include "front/run.h"

namespace cifsplit {

namespace {

int run_dialogue_and_split()
{
    const auto answers = run_dialogue(STDIN_FILENO, STDOUT_FILENO);
    return answers ? split_into_files({answers->input_file_name}, answers->settings, STDOUT_FILENO, STDERR_FILENO) : 0;
}

int run_command_line(int argc, char** argv)
{
    const CommandLine command = parse_command_line(argc, argv);
    if (command.action == CommandLine::Action::help) {
        show(STDOUT_FILENO, usage_text(), standard_output_report);
        return 0;
    }
    if (command.action == CommandLine::Action::version) {
        show(STDOUT_FILENO, version_text(), standard_output_report);
        return 0;
    }

    const RunSettings settings(command);
    InputNames inputs;
    for (const std::string& name : command.inputs)
        inputs.add(name);
    for (const InputList& list : command.lists)
        read_input_list(list, inputs);
    if (inputs.empty())
        throw UsageError("no input file named: the lists of inputs are empty");
    // Every input is checked, and the reader of --check loaded, before
    // anything is written; with --keep-going an input that cannot be opened
    // fails at its turn instead.
    OpenedInput first_input = check_inputs(inputs, command.keep_going);
    if (command.check)
        load_cif_reader();
    if (command.tar_file)
        load_tar_writer();
    SplitSettings split = settings.split();
    std::optional<Manifest> manifest;
    if (command.manifest_file) {
        manifest.emplace(*command.manifest_file);
        split.manifest = &*manifest;
    }
    std::optional<RemovedLog> removed;
    std::optional<TarOutput> tar;
    try {
        if (command.removed_file) {
            removed.emplace(*command.removed_file);
            split.removed = &*removed;
            if (!split.names.is_default())
                removed->name_by(split.names);
        }
        if (command.tar_file) {
            tar.emplace(*command.tar_file, archive_time(), !split.names.is_default());
            split.tar = &*tar;
        }
    } catch (const RunError&) {
        // Nothing is left behind by a run that cannot begin.
        if (manifest)
            manifest->discard();
        if (removed)
            removed->discard();
        throw;
    }
    // The tables are for scripts, and an archive too: nothing else goes where one goes.
    split.standard_output_taken = command.manifest_file == standard_input_name ||
                                  command.removed_file == standard_input_name ||
                                  command.tar_file == standard_input_name;
    const int status = split_into_files(inputs, split, STDOUT_FILENO, STDERR_FILENO, std::move(first_input));
    if (manifest)
        manifest->close();
    if (removed)
        removed->close();
    return status;
}

// Descriptors 0 to 2 that are closed get /dev/null, open for reading only: no
// file of the run can take their numbers, and a write to them still fails.
// One poll, which marks a closed one POLLNVAL, tells of all three at once.
bool open_standard_descriptors()
{
    pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const timespec none{0, 0};
    const bool polled = ::ppoll(standard, 3, &none, nullptr) >= 0;
    for (int fd = 0; fd <= 2; ++fd) {
        const bool closed = polled ? (standard[fd].revents & POLLNVAL) != 0
                                   : ::fcntl(fd, F_GETFD) < 0 && errno == EBADF;
        if (!closed)
            continue;
        const int null = ::openat(AT_FDCWD, "/dev/null", O_RDONLY);  // the lowest free number: fd
        if (null < 0) {
            report(STDERR_FILENO, io_error("open", "/dev/null", errno).what());
            return false;
        }
        if (null != fd) {
            ::fcntl(null, F_DUPFD, fd);  // fd is closed: the copy takes its number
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
        // The one report of the run's end; a usage error points to the help too.
        put(STDERR_FILENO, {"cifsplit: ", error.what(),
                     error.status() == usage_status ? "\nTry 'cifsplit --help'.\n" : "\n"});
        return error.status();
    } catch (const Interrupted& stop) {
        end_by(stop.signal());
    } catch (const std::bad_alloc&) {
        report(STDERR_FILENO, "out of memory");
        return 1;
    } catch (const std::exception& error) {
        report(STDERR_FILENO, error.what());
        return 1;
    }
}

// Memory kept for the report of its own shortage. Where the address space is
// very short the runtime may not have got its emergency memory for
// exceptions, and then not even a bad_alloc could be thrown: so the first
// allocation that fails gives this back just before its bad_alloc is raised.
constexpr std::size_t reserve_size = 16 * 1024;
std::atomic<void*> reserve{nullptr};

void give_back_the_reserve()
{
    std::free(reserve.exchange(nullptr));
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

}  // namespace

int run_program(int argc, char** argv)
{
    // Without it the run could not report its end; said without an exception.
    reserve.store(std::malloc(reserve_size));
    if (reserve.load() == nullptr) {
        report(STDERR_FILENO, "out of memory");
        return 1;
    }
    std::set_new_handler(give_back_the_reserve);
    if (!open_standard_descriptors())
        return 1;
    // A file-size limit then fails the write, which is reported, instead of
    // killing the run; a console that went away does not lose the files either.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
    sigaction(SIGPIPE, &ignore, nullptr);
    int status = split_or_answer(argc, argv);
    // Standard output is written unbuffered; a file system may still report
    // its failure only when the file is closed.
    if (::close(STDOUT_FILENO) != 0 && errno != EINTR && errno != EBADF) {
        report(STDERR_FILENO, io_error("write", standard_output_report, errno).what());
        status = 1;
    }
    // A signal that came as the run ended is not lost.
    if (const int signal = noted_interrupt())
        end_by(signal);
    return status;
}

}  // namespace cifsplit

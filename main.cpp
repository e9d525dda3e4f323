// cifsplit: splits a file of many CIF data blocks into cleaned, numbered files.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "splitter/dialogue.h"
#include "splitter/errors.h"
#include "splitter/interrupt.h"
#include "splitter/line_reader.h"
#include "splitter/output_files.h"
#include "splitter/splitter.h"

namespace {

int split(const cifsplit::Answers& answers)
{
    using namespace cifsplit;
    watch_interrupts();
    const int fd = ::open(answers.input_file_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw io_error("open", answers.input_file_name, errno);
    LineReader input(fd, answers.input_file_name);
    const auto output = std::make_unique<DiskFiles>();
    input.before_each_read([&output] { output->hand_over_if_idle(); });
    Splitter splitter(input, *output, stdout, answers.first_number, answers.insert_lines);
    try {
        splitter.run();
        output->finish();
    } catch (const Interrupted& stop) {
        // The blocks before stay complete; the one cut short is not left looking whole.
        const std::string removed = output->discard();
        // A failure of the writer came before the signal, and ended the run first.
        output->wait_for_writes();
        if (removed.empty())
            std::fputs("cifsplit: interrupted\n", stderr);
        else
            std::fprintf(stderr, "cifsplit: interrupted; removed the unfinished '%s'\n", removed.c_str());
        std::signal(stop.signal(), SIG_DFL);
        std::raise(stop.signal());
        return 128 + stop.signal();
    } catch (const HeaderOverflow&) {
        // Its message is the whole report. The lines written so far stay; a
        // failure to keep them is an error of its own.
        output->finish();
        return 1;
    } catch (const RunError&) {
        // The files are written behind the reading: a failure there came first.
        output->wait_for_writes();
        throw;
    }
    ::close(fd);
    return 0;
}

}  // namespace

int main()
{
    // A file-size limit then fails the write, which is reported, instead of
    // killing the run; a console that went away does not lose the files either.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const auto answers = cifsplit::run_dialogue(stdin, stdout);
        return answers ? split(*answers) : 0;
    } catch (const cifsplit::RunError& error) {
        std::fprintf(stderr, "cifsplit: %s\n", error.what());
        return 1;
    }
}

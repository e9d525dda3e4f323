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
    Splitter splitter(input, *output, stdout, answers.first_number, answers.insert_lines);
    try {
        splitter.run();
        output->finish();
    } catch (const Interrupted& stop) {
        // The blocks before stay complete; the one cut short is not left looking whole.
        const std::string removed = output->discard();
        if (removed.empty())
            std::fputs("cifsplit: interrupted\n", stderr);
        else
            std::fprintf(stderr, "cifsplit: interrupted; removed the unfinished '%s'\n", removed.c_str());
        std::signal(stop.signal(), SIG_DFL);
        std::raise(stop.signal());
        return 128 + stop.signal();
    } catch (const HeaderOverflow&) {
        // The lines written so far stay; a failure to keep them is the error to report.
        output->finish();
        std::fprintf(stderr, "cifsplit: a publication header of more than %zu lines in '%s'; the rest"
                             " of it was not split\n",
                     header_capacity, answers.input_file_name.c_str());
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
    // A file-size limit then fails the write, which is reported, instead of killing the run.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        const auto answers = cifsplit::run_dialogue(stdin, stdout);
        return answers ? split(*answers) : 0;
    } catch (const cifsplit::RunError& error) {
        std::fprintf(stderr, "cifsplit: %s\n", error.what());
        return 1;
    }
}

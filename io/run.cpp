#include "io/run.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "chain/block_start.h"
#include "chain/splitter.h"
#include "io/disk_files.h"
#include "io/errors.h"
#include "io/interrupt.h"

namespace cifsplit {

namespace {

[[noreturn]] void end_by(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);  // not reached: the signal ends the process
}

int run_and_finish(Splitter& splitter, DiskFiles& files, std::FILE* console)
{
    try {
        splitter.run();
        files.finish();
    } catch (const HeaderOverflow&) {
        // The lines before it are written first; a failure to keep them is
        // the report instead. The message is the whole report.
        files.finish();
        std::fwrite(overflow_message.data(), 1, overflow_message.size(), console);
        std::fflush(console);
        return 1;
    } catch (const RunError&) {
        // The files are written behind the reading: a failure there came first.
        files.wait_for_writes();
        throw;
    }
    return 0;
}

}  // namespace

int open_input(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw io_error("open", name, errno);
    return fd;
}

int split_into_files(LineReader& input, const SplitSettings& settings, std::FILE* console, std::FILE* errors)
{
    watch_interrupts();
    const auto files = std::make_unique<DiskFiles>();
    // Every finished block goes to the writer before the input can keep us waiting.
    input.before_each_read([&files] { files->hand_over(); });
    Splitter splitter(input, *files, settings.first_number, settings.insert_lines);
    try {
        try {
            return run_and_finish(splitter, *files, console);
        } catch (const Interrupted& stop) {
            // The blocks before stay whole; the one cut short is not left looking whole.
            const std::string removed = files->discard();
            // A failure of the writer came before the signal, and ends the run first.
            files->wait_for_writes();
            report(errors, removed.empty() ? "interrupted" : "interrupted; removed the unfinished '" + removed + "'");
            end_by(stop.signal());
        }
    } catch (const RunError& error) {
        report(errors, error.what());
        return 1;
    }
}

}  // namespace cifsplit

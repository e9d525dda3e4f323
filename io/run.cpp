#include "io/run.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include <unistd.h>
#include <utility>

#include "chain/block_start.h"
#include "chain/splitter.h"
#include "io/disk_files.h"
#include "io/errors.h"
#include "io/interrupt.h"

namespace cifsplit {

namespace {

// The blocks that went into each file, for the report at the end of a run.
class BlockReport final : public BlockLog {
public:
    void block(std::string_view file, std::uint64_t line_number, std::string_view data_name) override
    {
        entries_.push_back({std::string(file), line_number, std::string(data_name)});
    }

    // One line a file, for the first `created` files, except the one that
    // was removed; `folder` goes before the names.
    void print(std::FILE* out, std::size_t created, std::string_view folder, std::string_view removed) const
    {
        std::size_t files = 0;
        for (std::size_t i = 0; i < entries_.size() && files < created; ++files) {
            const std::string name = std::string(folder) + entries_[i].file;
            std::string line = name;
            std::string_view separator = ": ";
            for (const std::string& file = entries_[i].file; i < entries_.size() && entries_[i].file == file; ++i) {
                line += separator;
                line += "line ";
                line += std::to_string(entries_[i].line_number);
                line += ' ';
                line += entries_[i].data_name;
                separator = ", ";
            }
            if (name != removed)
                show(out, line += '\n', standard_error_report);
        }
    }

private:
    struct Entry {
        std::string file;
        std::uint64_t line_number;
        std::string data_name;
    };
    std::vector<Entry> entries_;
};

int run_and_finish(Splitter& splitter, DiskFiles& files, std::FILE* console)
{
    try {
        splitter.run();
        files.finish();
    } catch (const HeaderOverflow&) {
        // The lines before it are written first; a failure to keep them is
        // the report instead. The message is the whole report.
        files.finish();
        show(console, overflow_message, standard_output_report);
        return 1;
    } catch (const RunError&) {
        // The files are written behind the reading: a failure there came first.
        files.wait_for_writes();
        throw;
    } catch (const std::bad_alloc&) {
        // As any error: what came before is written, and the first failure reported.
        files.wait_for_writes();
        throw RunError("out of memory");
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
    const auto files = std::make_unique<DiskFiles>(settings.directory, settings.shown_directory);
    // Every finished block goes to the writer before the input can keep us waiting.
    input.before_each_read([&files] { files->hand_over(); });
    // The reader may outlive the files: it forgets them on the way out.
    struct Forget {
        LineReader& input;
        ~Forget() { input.before_each_read(nullptr); }
    } forget{input};
    BlockReport blocks;
    Splitter splitter(input, *files, settings, settings.verbose ? &blocks : nullptr);
    // Of the files this run created: not one that was refused, nor any after it.
    // Once: a failure or a signal in the middle ends the list.
    bool listed = false;
    const auto report_blocks = [&](std::string_view removed) {
        if (settings.verbose && !std::exchange(listed, true))
            blocks.print(errors, files->files_created(), settings.shown_directory, removed);
    };
    try {
        try {
            const int status = run_and_finish(splitter, *files, console);
            report_blocks({});
            // A signal while the last files were written or listed ends the run too.
            stop_if_interrupted();
            return status;
        } catch (const Interrupted& stop) {
            // The blocks before stay whole; the one cut short is not left looking whole.
            const std::string removed = files->discard();
            // A failure of the writer came before the signal, and ends the run first.
            files->wait_for_writes();
            report_blocks(removed);
            report(errors, removed.empty() ? "interrupted" : "interrupted; removed the unfinished '" + removed + "'");
            end_by(stop.signal());
        }
    } catch (const RunError& error) {
        report_blocks({});
        report(errors, error.what());
        return 1;
    }
}

}  // namespace cifsplit

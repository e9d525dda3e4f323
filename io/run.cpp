#include "io/run.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include <unistd.h>

#include "chain/block_start.h"
#include "chain/splitter.h"
#include "io/disk_files.h"
#include "io/errors.h"
#include "io/interrupt.h"
#include "io/removed_log.h"

namespace cifsplit {

namespace {

[[noreturn]] void end_by(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);  // not reached: the signal ends the process
}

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
                std::fprintf(out, "%s\n", line.c_str());
        }
        std::fflush(out);
    }

private:
    struct Entry {
        std::string file;
        std::uint64_t line_number;
        std::string data_name;
    };
    std::vector<Entry> entries_;
};

// After an error the record of removed lines is written out as far as it
// goes; a failure there is not reported over the error.
void end_listing_after_error(RemovedLog* listing)
{
    try {
        if (listing)
            listing->end_input();
    } catch (const RunError&) {
    }
}

int run_and_finish(Splitter& splitter, DiskFiles& files, std::FILE* console, RemovedLog* listing)
{
    try {
        splitter.run();
        files.finish();
        if (listing)
            listing->end_input();
    } catch (const HeaderOverflow&) {
        // The lines before it are written first; a failure to keep them is
        // the report instead. The message is the whole report.
        files.finish();
        if (listing)
            listing->end_input();
        std::fwrite(overflow_message.data(), 1, overflow_message.size(), console);
        std::fflush(console);
        return 1;
    } catch (const std::runtime_error&) {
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
    const auto files = std::make_unique<DiskFiles>(settings.directory, settings.shown_directory);
    RemovedLog* const listing = settings.removed;
    if (listing) {
        listing->begin_input(input, settings.shown_directory);
        input.tell(listing);
    }
    // Every finished block goes to the writer before the input can keep us waiting.
    input.before_each_read([&files, listing] {
        files->hand_over();
        if (listing)
            listing->flush();
    });
    // The reader may outlive the files: it forgets them on the way out.
    struct Forget {
        LineReader& input;
        ~Forget()
        {
            input.before_each_read(nullptr);
            input.tell(nullptr);
        }
    } forget{input};
    BlockReport blocks;
    Splitter splitter(input, *files, settings, settings.verbose ? &blocks : nullptr);
    // Of the files this run created: not one that was refused, nor any after it.
    const auto report_blocks = [&](std::string_view removed) {
        if (settings.verbose)
            blocks.print(errors, files->files_created(), settings.shown_directory, removed);
    };
    try {
        try {
            const int status = run_and_finish(splitter, *files, console, listing);
            report_blocks({});
            // An input in which no block begins (another format, line ends of CR
            // alone) is no success.
            if (status == 0 && files->files_created() == 0) {
                report(errors, "no data block to split in '" + input.name() + "'");
                return 1;
            }
            return status;
        } catch (const Interrupted& stop) {
            // The blocks before stay whole; the one cut short is not left looking whole.
            const std::string removed = files->discard();
            // A failure of the writer came before the signal, and ends the run first.
            files->wait_for_writes();
            end_listing_after_error(listing);
            report_blocks(removed);
            report(errors, removed.empty() ? "interrupted" : "interrupted; removed the unfinished '" + removed + "'");
            end_by(stop.signal());
        }
    } catch (const std::runtime_error& error) {
        // RunError, or a block number too wide for its header line.
        end_listing_after_error(listing);
        report_blocks({});
        report(errors, error.what());
        return 1;
    }
}

}  // namespace cifsplit

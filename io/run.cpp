#include "io/run.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <new>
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

// The blocks that went into each file: one line a file, written once the
// writer has closed that file, so only whole files are listed, and only the
// files not yet closed are held.
class BlockReport final : public BlockLog {
public:
    BlockReport(std::FILE* out, std::string_view folder) : out_(out), folder_(folder) {}

    void block(std::string_view file, std::uint64_t line_number, std::string_view data_name) override
    {
        entries_.push_back({std::string(file), line_number, std::string(data_name)});
    }

    // Writes the lines of the files closed so far: the first `closed` created.
    void write_closed(std::size_t closed)
    {
        if (failed_)
            return;  // the run is ending with that failure
        for (std::size_t i = next_; i < entries_.size() && written_ < closed;) {
            ++written_;
            std::string line = folder_;
            line += entries_[i].file;
            std::string_view separator = ": ";
            for (const std::string& file = entries_[i].file; i < entries_.size() && entries_[i].file == file; ++i) {
                line += separator;
                line += "line ";
                line += std::to_string(entries_[i].line_number);
                line += ' ';
                line += entries_[i].data_name;
                separator = ", ";
            }
            next_ = i;
            try {
                show(out_, line += '\n', standard_error_report);
            } catch (...) {
                failed_ = true;
                throw;
            }
        }
        if (next_ == entries_.size()) {
            entries_.clear();
            next_ = 0;
        } else if (next_ > 1024) {
            entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(next_));
            next_ = 0;
        }
    }

private:
    struct Entry {
        std::string file;
        std::uint64_t line_number;
        std::string data_name;
    };
    std::FILE* out_;
    std::string folder_;
    std::vector<Entry> entries_;
    std::size_t next_ = 0;     // the first entry not written
    std::size_t written_ = 0;  // files whose line is written
    bool failed_ = false;
};

// The report of an error, naming the file it left incomplete: the writer's
// failure names its own, and after any other the open file is the one.
std::string with_unfinished_file(const std::string& error, const DiskFiles& files)
{
    const std::string unfinished = files.failed() ? std::string() : files.unfinished();
    return unfinished.empty() ? error : error + "; " + unfinished + " is incomplete";
}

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

int run_and_finish(Splitter& splitter, DiskFiles& files, std::FILE* console, std::FILE* errors,
                   RemovedLog* listing)
{
    try {
        splitter.run();
        files.finish();
        if (listing)
            listing->end_input();
    } catch (const HeaderOverflow& overflow) {
        // The lines before it are written first; a failure to keep them is
        // the report instead.
        const std::string report_line = with_unfinished_file(overflow.what(), files);
        files.finish();
        if (listing)
            listing->end_input();
        show(console, overflow_message, standard_output_report);
        // Also where the console is a file, or closed.
        report(errors, report_line);
        return 1;
    } catch (const std::runtime_error&) {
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
    BlockReport blocks(errors, settings.shown_directory);
    const auto report_closed = [&] {
        if (settings.verbose)
            blocks.write_closed(files->files_closed());
    };
    RemovedLog* const listing = settings.removed;
    if (listing) {
        listing->begin_input(input, settings.shown_directory);
        input.tell(listing);
    }
    // Every finished block goes to the writer before the input can keep us waiting.
    input.before_each_read([&] {
        files->hand_over();
        report_closed();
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
    Splitter splitter(input, *files, settings, settings.verbose ? &blocks : nullptr);
    try {
        try {
            const int status = run_and_finish(splitter, *files, console, errors, listing);
            report_closed();
            // A signal while the last files were written or listed ends the run too.
            stop_if_interrupted();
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
            report_closed();
            report(errors, removed.empty() ? "interrupted" : "interrupted; removed the unfinished '" + removed + "'");
            end_by(stop.signal());
        }
    } catch (const std::runtime_error& error) {
        // RunError, or a block number too wide for its header line.
        end_listing_after_error(listing);
        report_closed();
        report(errors, with_unfinished_file(error.what(), *files));
        return 1;
    }
}

}  // namespace cifsplit

#include "front/run.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>
#include <utility>

#include "chain/block_start.h"
#include "chain/splitter.h"
#include "front/keep_going.h"
#include "io/archive_input.h"
#include "io/cif_check.h"
#include "io/disk_files.h"
#include "io/errors.h"
#include "io/interrupt.h"
#include "io/manifest.h"
#include "io/progress_line.h"
#include "io/removed_log.h"
#include "io/static_room.h"
#include "io/tar_output.h"

namespace cifsplit {

namespace {

// What is told of each file once the writer has closed it whole, so that
// only whole files are told of, and only the files not yet closed are held:
// the report of --check when the reader refused it, one line a file on
// standard error (-v), one row a block in the manifest. Standard error is
// written here alone, by the thread that reads: the writer's thread only
// hands its reports over, and never waits on the console.
class BlockReport final : public BlockLog {
public:
    // `name_inputs`: each line names the input the file came from.
    BlockReport(int errors, bool verbose, Manifest* manifest, CifCheck* check, std::string_view folder,
                bool name_inputs)
        : errors_(errors), verbose_(verbose), manifest_(manifest), check_(check), folder_(folder),
          name_inputs_(name_inputs)
    {
    }

    // The progress line, which each report of --check clears and draws again after.
    void show_progress(ProgressLine& progress) { progress_ = &progress; }

    // Whether the blocks of each file are wanted.
    bool wanted() const { return verbose_ || manifest_; }
    // Names the files by `names`, not the default.
    void name_by(const NameTemplate& names) { names_ = &names; }
    // Its lines for the console go to `journal` instead, for now.
    void hold_in(Journal* journal) { journal_ = journal; }
    // The entries of the files not closed whole: those of a failed input.
    void forget_unclosed()
    {
        entries_.resize(next_);
        forget_told();
    }

    // The input whose blocks come next, as named, and its stem for {input}.
    void set_input(std::string_view name, std::string_view stem)
    {
        input_ = inputs_.emplace(std::string(name), std::string(stem)).first;
    }
    // From now on each line names the input (an archive's members are inputs).
    void name_inputs() { name_inputs_ = true; }

    void block(std::string_view file, std::uint64_t line_number, std::string_view data_name) override
    {
        held_ += sizeof(Entry) + file.size() + data_name.size();
        if (held_ > most_held)
            throw InputError("the blocks of " + shown_name(folder_ + std::string(file)) +
                           " pass 32 MiB: too many to hold for the list of blocks");
        entries_.push_back({std::string(file), &*input_, line_number, std::string(data_name)});
    }

    // Tells of the files closed so far: the first `closed` created. The
    // console and the manifest go on without each other: a failure of one
    // (a full pipe after an interrupt, a full disk) stops that one alone, and
    // the first failure is thrown once the other has told all it can.
    void write_closed(std::size_t closed)
    {
        std::exception_ptr failure;
        const auto attempt = [&](bool& failed, const auto& write) {
            if (failed)
                return;
            try {
                write();
            } catch (...) {
                failed = true;
                if (!failure)
                    failure = std::current_exception();
            }
        };
        bool cleared = false;
        for (; told_ < closed; ++told_) {
            if (check_)
                while (check_->next_report(told_ + 1, line_)) {
                    if (progress_ && !journal_ && !std::exchange(cleared, true))
                        progress_->clear();
                    attempt(console_failed_, [&] { tell(line_); });
                }
            if (next_ == entries_.size())
                continue;
            const std::size_t first = next_;
            while (next_ < entries_.size() && entries_[next_].file == entries_[first].file)
                ++next_;
            joined_ += next_ - first - 1;
            if (manifest_)
                attempt(manifest_failed_, [&] { add_rows(first, next_); });
            if (verbose_)
                attempt(console_failed_, [&] { tell(verbose_line(first, next_)); });
        }
        if (manifest_)
            attempt(manifest_failed_, [&] { manifest_->flush(); });
        if (check_ && check_->lost_a_report())
            attempt(lost_a_report_, [] { throw RunError("out of memory"); });
        forget_told();
        if (cleared)
            progress_->redraw();
        if (failure)
            std::rethrow_exception(failure);
    }

    // The blocks that went into a file begun for another block, in the files told of.
    std::uint64_t joined() const { return joined_; }

private:
    struct Entry {
        std::string file;
        const std::pair<const std::string, std::string>* input;  // its name and stem
        std::uint64_t line_number;
        std::string data_name;
    };

    void tell(std::string_view line)
    {
        if (journal_)
            journal_->add(console_stream, line);
        else
            show(errors_, line, standard_error_report);
    }

    // The file of the entries `first` to `end`, as reports name it: with a
    // template, by the file's last block.
    std::string shown(std::size_t first, std::size_t end) const
    {
        if (!names_)
            return folder_ + entries_[first].file;
        std::string name;
        names_->name(name, number_of(entries_[first].file), block_of(entries_[end - 1].data_name),
                     entries_[first].input->second);
        return folder_ + name;
    }

    // For the blocks `first` to `end` of the entries, all of one file.
    void add_rows(std::size_t first, std::size_t end)
    {
        const std::string file = shown(first, end);
        for (std::size_t i = first; i < end; ++i)
            manifest_->row(file, entries_[i].input->first, entries_[i].line_number, entries_[i].data_name);
    }

    std::string verbose_line(std::size_t first, std::size_t end) const
    {
        std::string line = shown_name(shown(first, end));
        std::string_view separator = ": ";
        // A file holds the blocks of one input only.
        if (name_inputs_) {
            line += separator;
            append_shown_name(line, entries_[first].input->first);
            separator = " ";
        }
        for (std::size_t i = first; i < end; ++i) {
            line += separator;
            line += "line ";
            line += std::to_string(entries_[i].line_number);
            line += ' ';
            append_shown_name(line, entries_[i].data_name);
            separator = ", ";
        }
        return line += '\n';
    }

    void forget_told()
    {
        if (next_ == entries_.size()) {
            entries_.clear();
            next_ = 0;
            held_ = 0;
            // The names of the inputs whose blocks are all told go too: a run
            // of many inputs holds the names of the few not told yet.
            for (auto name = inputs_.begin(); name != inputs_.end();)
                name = name == input_ ? std::next(name) : inputs_.erase(name);
        } else if (next_ > 1024) {
            entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(next_));
            next_ = 0;
            held_ = 0;
            for (const Entry& entry : entries_)
                held_ += sizeof(Entry) + entry.file.size() + entry.data_name.size();
        }
    }

    int errors_;
    bool verbose_;
    Manifest* manifest_;
    const NameTemplate* names_ = nullptr;
    ProgressLine* progress_ = nullptr;
    CifCheck* check_;
    Journal* journal_ = nullptr;
    std::string folder_;
    bool name_inputs_;
    // The names of the inputs, each once, with their stems.
    std::map<std::string, std::string> inputs_;
    std::map<std::string, std::string>::const_iterator input_;
    std::vector<Entry> entries_;
    std::size_t next_ = 0;  // the first entry not told
    std::size_t told_ = 0;  // files told of
    std::uint64_t joined_ = 0;
    std::string line_;      // a report of the check, on its way to the console
    bool console_failed_ = false;
    bool manifest_failed_ = false;
    bool lost_a_report_ = false;
    // The blocks of the files not yet closed, held in bounded memory: a file
    // may join any number of blocks. (The vector may hold twice this.)
    static constexpr std::size_t most_held = std::size_t{32} << 20;
    std::size_t held_ = 0;
};

// Each block to the files, which name themselves by their blocks, and to the report.
class FileBlocks final : public BlockLog {
public:
    FileBlocks(DiskFiles& files, BlockReport* report) : files_(files), report_(report) {}
    void block(std::string_view file, std::uint64_t line_number, std::string_view data_name) override
    {
        files_.block(file, line_number, data_name);
        if (report_)
            report_->block(file, line_number, data_name);
    }

private:
    DiskFiles& files_;
    BlockReport* report_;
};

// The report of an error, naming the file it left incomplete: the writer's
// failure names its own, and after any other the open file is the one.
std::string with_unfinished_file(const std::string& error, const DiskFiles& files)
{
    const std::string unfinished = files.failed() ? std::string() : files.unfinished();
    return unfinished.empty() ? error : error + "; " + shown_name(unfinished) + " is incomplete";
}

// After an error or an interrupt the archive is ended as far as it goes, and
// the report says what became of it.
std::string with_archive_end(const std::string& line, TarOutput* tar)
{
    if (!tar)
        return line;
    try {
        tar->end_archive();
    } catch (const RunError&) {
        // the report says it is cut short
    }
    const std::string said = tar->report();
    return said.empty() ? line : line + "; " + said;
}

// After an error the record of removed lines is written out as far as it
// goes, but for the files never made; a failure there is not reported over
// the error.
void end_listing_after_error(RemovedLog* listing, const DiskFiles& files)
{
    try {
        if (listing) {
            listing->files_made(files.files_kept());
            listing->end_input();
        }
    } catch (const RunError&) {
    } catch (const Interrupted&) {
        // a reader that does not read: what is written stays written
    }
}

// The inputs of a run, given in turn.
class Inputs {
public:
    virtual ~Inputs() = default;
    // The next input, open, once the one before is closed; null after the last.
    virtual LineReader* next() = 0;
    // The current input as named, and its stem for {input}.
    virtual std::string_view shown() const = 0;
    virtual std::string stem() const { return input_stem(shown()); }
    // Whether reports name the input: several of them, or an archive's members.
    virtual bool several() const = 0;
    // How many inputs are named, and how many of them have been begun (an
    // archive, a sequence of inputs, is one).
    virtual std::size_t count() const = 0;
    virtual std::size_t begun() const = 0;
    // Whether the next input may keep the run waiting before its first line:
    // a FIFO's open waits for a writer, standard input's first read for data.
    virtual bool next_may_wait() const = 0;
};

class OpenInput final : public Inputs {
public:
    explicit OpenInput(LineReader& input) : input_(input) {}
    LineReader* next() override { return std::exchange(given_, true) ? nullptr : &input_; }
    std::string_view shown() const override { return input_.name(); }
    bool several() const override { return false; }
    std::size_t count() const override { return 1; }
    std::size_t begun() const override { return given_ ? 1 : 0; }
    bool next_may_wait() const override { return false; }

private:
    LineReader& input_;
    bool given_ = false;
};

// Each opened when its turn comes, so that no more than one is open at a time;
// the first may come open, as its check opened it.
class NamedInputs final : public Inputs {
public:
    NamedInputs(const InputNames& names, OpenedInput first) : names_(names), first_(std::move(first))
    {
    }
    NamedInputs(const NamedInputs&) = delete;
    NamedInputs& operator=(const NamedInputs&) = delete;
    ~NamedInputs() override { close(); }

    LineReader* next() override
    {
        if (packed_)
            if (LineReader* member = packed_->next())
                return member;
        close();
        if (next_ == names_.size())
            return nullptr;
        if (const std::string_view failure = names_.noted_failure(next_); !failure.empty()) {
            ++next_;
            throw InputError(std::string(failure));
        }
        const std::string name(names_[next_++]);
        if (name == standard_input_name) {
            reader_ = StaticRoom<LineReader>::make(STDIN_FILENO, std::string(standard_input_report));
        } else {
            fd_ = next_ == 1 ? first_.take() : -1;
            if (fd_ < 0) {
                try {
                    fd_ = open_input(name);
                } catch (const RunError& error) {
                    throw InputError(error.what());
                }
            }
            reader_ = StaticRoom<LineReader>::make(fd_, name);
        }
        // Told by its first bytes, which the reader reads in any case.
        if (!is_packed(reader_->first_bytes(kind_mark_size)))
            return reader_.get();
        packed_ = std::make_unique<PackedInput>(name == standard_input_name ? STDIN_FILENO : fd_, reader_->name(),
                                                reader_->first_bytes(kind_mark_size));
        reader_.reset();
        return next();
    }
    std::string_view shown() const override { return packed_ ? packed_->shown() : names_[next_ - 1]; }
    std::string stem() const override { return packed_ ? std::string(packed_->stem()) : input_stem(shown()); }
    bool several() const override { return names_.size() > 1 || (packed_ && packed_->is_archive()); }
    std::size_t count() const override { return names_.size(); }
    std::size_t begun() const override { return next_; }
    bool next_may_wait() const override
    {
        // An archive's next member, or after its last the next input.
        if (packed_ && packed_->is_archive() && packed_->may_wait())
            return true;
        if (next_ == names_.size() || names_.noted_regular(next_))
            return false;
        struct stat found {};
        return names_[next_] == standard_input_name || ::fstatat(AT_FDCWD, names_.path(next_), &found, 0) != 0 ||
               !S_ISREG(found.st_mode);
    }

private:
    void close()
    {
        packed_.reset();
        reader_.reset();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    const InputNames& names_;
    OpenedInput first_;  // the first input, when it came open
    std::size_t next_ = 0;
    int fd_ = -1;
    // Not on the stack: its chunk of 64 KiB would grow the stack, which cannot
    // fail as an allocation does when memory runs out. In static room when it
    // is free, else on the heap.
    StaticRoom<LineReader>::Pointer reader_;
    std::unique_ptr<PackedInput> packed_;  // the input being read, when compressed or an archive
};

// The rows of --removed held back for files the writer has not yet made: past
// this the reading waits for it, and the rows of the file still open go to a
// temporary file, so that a file of any size holds bounded memory.
constexpr std::size_t most_rows_held = std::size_t{256} << 10;

// "1 file" or "2 files", and what follows.
void append_count(std::string& to, std::uint64_t count, std::string_view noun, std::string_view after = {})
{
    to += std::to_string(count);
    to += ' ';
    to += noun;
    if (count != 1)
        to += 's';
    to += after;
}

// Each chosen name that decided no line, in the order given: a mistyped name
// must not pass for a cleaned file. A warning: a console that cannot take it
// does not change the run's status either.
void report_unmatched(const ItemChoices& choices, int errors)
{
    for (const auto& [name, choice] : choices.unused())
        report(errors, (choice == Choice::remove ? "--remove=" : "--keep=") + shown_name(name) + " matched nothing");
}

int split_inputs(Inputs& inputs, const SplitSettings& settings, int console, int errors)
{
    watch_interrupts();
    const std::unique_ptr<CifCheck> check =
        settings.check ? std::make_unique<CifCheck>(settings.header_line == HeaderLine::fixed) : nullptr;
    const auto files = std::make_unique<DiskFiles>(settings.directory, settings.shown_directory,
                                                   DiskFiles::Writer::when_input_grows, check.get());
    BlockReport blocks(errors, settings.verbose, settings.manifest, check.get(), settings.shown_directory,
                       inputs.several());
    if (settings.tar)
        files->into(*settings.tar);
    const bool named = !settings.names.is_default();
    if (named) {
        files->name_by(settings.names);
        blocks.name_by(settings.names);
    }
    FileBlocks file_blocks(*files, blocks.wanted() ? &blocks : nullptr);
    ProgressLine progress(errors, settings.progress && !settings.verbose, settings.standard_output_taken);
    blocks.show_progress(progress);
    const auto report_closed = [&] { blocks.write_closed(files->files_closed()); };
    // The run's own failure is the report: one of these writes is not put over it.
    const auto report_closed_after_error = [&] {
        try {
            report_closed();
        } catch (const RunError&) {
        } catch (const Interrupted&) {
        }
    };
    RemovedLog* const listing = settings.removed;
    // What waits on the way out goes beside the files; with --tar, which
    // writes nothing in a folder, to the temporary folder.
    const int waiting_folder = settings.tar ? Journal::temporary_folder : settings.directory;
    const std::string waiting_shown = settings.tar ? std::string() : settings.shown_directory;
    if (listing)
        listing->spill_in(waiting_folder, waiting_shown);
    std::optional<KeptGoing> kept;
    if (settings.keep_going) {
        kept.emplace(*files, settings.manifest, listing, waiting_folder, waiting_shown, errors);
        blocks.hold_in(&kept->journal());
    }
    // A run that made no file leaves no table behind either; once the writer is done.
    const auto discard_tables_if_no_file = [&] {
        const std::size_t named = files->files_named() - (kept ? kept->removed_named() : 0);
        if (named > 0 || (!files->failed() && !files->unfinished().empty()))
            return;
        if (settings.manifest)
            settings.manifest->discard();
        if (listing)
            listing->discard();
    };
    // The input being split. It may outlive the files: it forgets them on the way out.
    LineReader* input = nullptr;
    struct Forget {
        LineReader*& input;
        ~Forget()
        {
            if (input) {
                input->before_each_read(nullptr);
                input->tell(nullptr);
            }
        }
    } forget{input};
    // Numbered on from one input to the next; its choices note the names that decided a line.
    ChainSettings each = settings;
    std::uint64_t inputs_split = 0;
    std::uint64_t bytes_before = 0;  // read from the inputs split
    const auto update_progress = [&] {
        progress.update({inputs.begun() - (input ? 1 : 0), inputs.count(), files->files_closed(),
                         bytes_before + (input ? input->bytes_read() : 0)});
    };
    // What the failed inputs' files counted, not told of in the summary.
    std::uint64_t joined_dropped = 0;
    std::size_t refused_dropped = 0;
    // An input failed: nothing of it stays, and its numbers go to the next.
    const auto input_failed = [&](const std::string& error) {
        // It never opened: counted here.
        if (!input)
            ++inputs_split;
        const std::string unfinished = files->discard();
        files->wait_for_writes();
        const std::uint64_t joined = blocks.joined();
        const std::size_t refused = check ? check->refused() : 0;
        report_closed();
        blocks.forget_unclosed();
        joined_dropped += blocks.joined() - joined;
        if (listing && input)
            listing->forget_input(files->files_created());
        if (input)
            bytes_before += input->bytes_read();
        // Its report, and the files it removed, go out under the progress line.
        progress.clear();
        kept->input_failed(error, unfinished);
        progress.redraw();
        refused_dropped += (check ? check->refused() : 0) - refused;
        if (input) {
            input->before_each_read(nullptr);
            input->tell(nullptr);
            input = nullptr;
        }
    };
    // "N of M inputs failed", when any did.
    const auto report_failed = [&] {
        if (kept && kept->failed() > 0)
            // Each of an archive's members is an input of its own; those not begun count one a name.
            report(errors, std::to_string(kept->failed()) + " of " +
                               std::to_string(inputs_split + inputs.count() - inputs.begun()) + " inputs failed");
    };
    try {
        try {
            int status = 0;
            try {
                for (;;) {
                  try {
                    if (!(input = inputs.next()))
                        break;
                    ++inputs_split;
                    const std::string stem = inputs.stem();
                    if (inputs.several())
                        blocks.name_inputs();
                    if (listing) {
                        listing->begin_input(*input, inputs.shown(), stem, settings.shown_directory);
                        input->tell(listing);
                    }
                    // Every finished block goes to the writer before the input can keep us waiting.
                    input->before_each_read([&] {
                        files->hand_over();
                        report_closed();
                        update_progress();
                        if (listing) {
                            listing->files_made(files->files_settled());
                            listing->flush();
                            if (listing->held() > most_rows_held) {
                                files->wait_for_writes();
                                listing->files_made(files->files_settled());
                                listing->flush();
                                listing->spill_held();
                            }
                        }
                    });
                    blocks.set_input(inputs.shown(), stem);
                    files->set_input(inputs.shown(), stem);
                    // Afresh: nothing of one input's blocks passes to the next.
                    BlockLog* const log = named ? static_cast<BlockLog*>(&file_blocks) : blocks.wanted() ? &blocks : nullptr;
                    Splitter splitter(*input, *files, each, log);
                    splitter.run();
                    bytes_before += input->bytes_read();
                    // Its last file goes to the writer; it is closed and told
                    // of before the next input can keep the run waiting. (A
                    // regular file cannot: its files are told of as the
                    // reading goes on, without a wait for the writer here.)
                    // With -k all of it, so that the rows it lists are all its own.
                    if (inputs.next_may_wait() || kept)
                        files->wait_for_writes();
                    else
                        files->hand_over();
                    report_closed();
                    if (listing) {
                        listing->files_made(files->files_settled());
                        listing->end_input();
                    }
                    // An input in which no block begins (another format, line
                    // ends of CR alone) is no success.
                    if (splitter.last_number() < each.first_number)
                        throw InputError("no data block to split in '" + shown_name(input->name()) + "'");
                    if (kept) {
                        progress.clear();
                        kept->input_ended();
                        progress.redraw();
                    }
                    each.first_number = splitter.last_number() + 1;
                    input->before_each_read(nullptr);
                    input->tell(nullptr);
                    input = nullptr;
                    update_progress();
                  } catch (const InputError& error) {
                    if (!kept)
                        throw;
                    input_failed(error.what());
                  } catch (const HeaderOverflow& overflow) {
                    if (!kept)
                        throw;
                    // Not onto the progress line: standard output may be the same terminal.
                    progress.clear();
                    if (!settings.standard_output_taken)
                        show(console, overflow_message, standard_output_report);
                    input_failed(std::string(overflow.what()) + " in '" + shown_name(input->name()) + "'");
                  }
                }
                files->finish();
                if (settings.tar)
                    settings.tar->end_archive();
                if (listing)
                    listing->files_made(files->files_settled());
            } catch (const HeaderOverflow& overflow) {
                // The lines before it are written first; a failure to keep them is
                // the report instead.
                std::string overflow_line = overflow.what();
                if (input)
                    overflow_line += " in '" + shown_name(input->name()) + "'";
                const std::string report_line = with_unfinished_file(overflow_line, *files);
                progress.end();
                files->close_unfinished();
                files->wait_for_writes();
                if (listing) {
                    listing->files_made(files->files_settled());
                    listing->end_input();
                }
                report_closed();
                if (!settings.standard_output_taken)
                    show(console, overflow_message, standard_output_report);
                // Also where the console is a file, or closed.
                report(errors, with_archive_end(report_line, settings.tar));
                status = 1;
            } catch (const std::runtime_error&) {
                // The files are written behind the reading: a failure there came first.
                files->wait_for_writes();
                throw;
            } catch (const std::bad_alloc&) {
                // As any error: what came before is written, and the first failure reported.
                files->wait_for_writes();
                throw RunError("out of memory");
            }
            progress.end();
            report_closed();
            // A signal while the last files were written or listed ends the run too.
            stop_if_interrupted();
            if (status != 0) {
                discard_tables_if_no_file();
                return status;
            }
            report_unmatched(each.choices, errors);
            if (settings.verbose) {
                std::string summary = "cifsplit: ";
                append_count(summary, inputs_split, "input", ", ");
                append_count(summary, files->files_closed() - (kept ? kept->removed_whole() : 0), "file", " written, ");
                append_count(summary, blocks.joined() - joined_dropped, "block", " joined");
                if (check) {
                    summary += ", ";
                    append_count(summary, check->refused() - refused_dropped, "file", " refused by --check");
                }
                if (listing) {
                    summary += ", ";
                    append_count(summary, listing->rows(), "line", " in --removed");
                }
                if (kept) {
                    summary += ", ";
                    append_count(summary, kept->failed(), "input", " failed");
                }
                show(errors, summary += '\n', standard_error_report);
            }
            report_failed();
            if (kept && kept->failed() > 0) {
                discard_tables_if_no_file();
                return 1;
            }
            return check && check->refused() > 0 ? 3 : 0;
        } catch (const Interrupted& stop) {
            progress.end();
            // The blocks before stay whole; the one cut short is not left looking
            // whole. A member is never seen unfinished: the archive's end tells.
            std::string removed = files->discard();
            if (files->into_members())
                removed.clear();
            // A failure of the writer came before the signal, and ends the run first.
            files->wait_for_writes();
            end_listing_after_error(listing, *files);
            report_closed_after_error();
            if (kept)
                kept->run_ended();
            discard_tables_if_no_file();
            report_failed();
            report(errors, with_archive_end(removed.empty() ? "interrupted"
                                                            : "interrupted; removed the unfinished '" +
                                                                  shown_name(removed) + "'",
                                            settings.tar));
            end_by(stop.signal());
        }
    } catch (const std::runtime_error& error) {
        // RunError, or a block number too wide for its header line.
        progress.end();
        end_listing_after_error(listing, *files);
        report_closed_after_error();
        if (kept)
            kept->run_ended();
        discard_tables_if_no_file();
        report_failed();
        report(errors, with_archive_end(with_unfinished_file(error.what(), *files), settings.tar));
        return 1;
    }
}

}  // namespace

int open_input(const std::string& name)
{
    for (;;) {
        // A FIFO's open waits for a writer: a signal then stops the run as any other wait.
        const int fd = ::openat(AT_FDCWD, name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        if (errno != EINTR)
            throw io_error("open", name, errno);
        stop_if_interrupted();
    }
}

OpenedInput check_inputs(InputNames& inputs, bool keep_going)
{
    OpenedInput first;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string_view name = inputs[i];
        if (name == standard_input_name)
            continue;
        try {
            struct stat found {};
            if (::fstatat(AT_FDCWD, inputs.path(i), &found, 0) != 0)
                throw io_error("open", name, errno);
            if (S_ISDIR(found.st_mode))
                throw io_error("read", name, EISDIR);
            if (S_ISREG(found.st_mode)) {
                OpenedInput opened(open_input(std::string(name)));
                inputs.note_regular(i);
                if (i == 0)
                    first = std::move(opened);
            } else if (::access(inputs.path(i), R_OK) != 0) {
                throw io_error("open", name, errno);
            }
        } catch (const RunError& error) {
            if (!keep_going)
                throw;
            inputs.note_failed(i, error.what());
        }
    }
    return first;
}

int split_into_files(LineReader& input, const SplitSettings& settings, int console, int errors)
{
    OpenInput one(input);
    return split_inputs(one, settings, console, errors);
}

int split_into_files(const InputNames& inputs, const SplitSettings& settings, int console,
                     int errors, OpenedInput first)
{
    NamedInputs named(inputs, std::move(first));
    return split_inputs(named, settings, console, errors);
}

}  // namespace cifsplit

#pragma once
// The output files on disk, written by a thread of their own.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unordered_set>

#include "chain/name_template.h"
#include "chain/output_files.h"
#include "io/file_check.h"
#include "io/members.h"
#include "io/static_room.h"

namespace cifsplit {

// Files in one folder: the working directory, or one opened for the run.
//
// Each create, line and close is gathered into a 64 KiB buffer, in order, and
// the buffer is carried out when it is full and before every read of input
// (`hand_over`), so the files are created, written and closed in exactly the
// order of the calls. The buffers are carried out there and then, by the
// thread that runs the rules, until they have held a buffer's size in all.
// After that, when more input comes and the process may use more than one
// processor, a writer thread starts, and from then on it carries the buffers
// out beside the reading and the rules, one at a time, in the order given;
// there are four buffers then: the one being filled and at most three with
// the writer, so a hand-over that finds three there waits for the writer
// to finish one. So a small file is written without a thread, and a large
// one with the file system's work beside the rules.
//
// The writer stops at its first failure (a create, write or close that
// fails): it carries out nothing after it, so no later file is created. The
// failure is kept and thrown, as a RunError, from the next create, hand-over
// or full buffer, or from `finish` and `wait_for_writes`; it is always the
// first failure that is reported.
//
// Each file is written under a hidden name of its own in the folder
// (".cifsplit-PID-COUNTER", made new, the next counter tried when one is
// taken) and given its own name only once it is whole, by a rename that
// never replaces a file (a link and an unlink where the file system refuses
// that rename). So a file under its own name is whole however the process
// dies; a kill leaves at most a hidden file, which no run reads. After a
// failure the file left unfinished gets its own name all the same, and the
// failure says it is incomplete; a discarded one is removed unnamed.
//
// Put into members (`into`), the files go into an archive in place of the
// folder, each as it is closed whole; one cut short or discarded is dropped.
//
// Because every hand-over comes before a read of input, a block that is
// finished when the input keeps the program waiting is with the writer, and
// soon written: a kill then loses only the block being read. Nothing is
// synced, so a power cut may lose what the system had not yet put on disk,
// also of a file already renamed.
class Journal;

class DiskFiles final : public OutputFiles {
public:
    // When the writer thread starts: as said above, or at the first buffer
    // with work, whatever the processors (so that tests see it work). A
    // thread that cannot be started (a process limit) is no error: the
    // buffers are then carried out by the rules' thread.
    enum class Writer { when_input_grows, from_the_start };

    // `folder` is a descriptor of the folder (AT_FDCWD for the working
    // directory), which the files do not own; `shown_folder` goes before
    // the file names in reports ("" or "DIR/"); `check`, if any, sees each
    // file that is closed whole, and must outlive the files.
    explicit DiskFiles(int folder, std::string shown_folder = {}, Writer writer = Writer::when_input_grows,
                       FileCheck* check = nullptr);
    DiskFiles(const DiskFiles&) = delete;
    DiskFiles& operator=(const DiskFiles&) = delete;
    // Carries out what was gathered, so a run that ends early keeps what it
    // wrote, and closes the current file unfinished; a failure then goes
    // unreported, because the run already has an error of its own.
    ~DiskFiles() override;

    void create(std::string_view name) override;
    void write(std::string_view head, std::string_view tail) override;
    void close() override;
    // Closes the current file as it stands: a block that an error or an
    // overflow cut short. It is not checked, nor counted among the files
    // closed whole.
    void close_unfinished();

    // Names the files by `names` (which must outlive the files) in place of
    // the names given to create, which are those of the default template.
    // A template without {n} may give two files one name: the second ends
    // the run, naming its block.
    void name_by(const NameTemplate& names) { names_ = &names; }
    // Puts the files into `members` (which must outlive the files) in place
    // of the folder; before the first create. A file cut short by an error
    // or an overflow, or discarded, is dropped: it never becomes a member,
    // and is not left unfinished.
    void into(Members& members);
    // The input whose blocks come next, as named, and its name's stem for
    // {input} (an archive's member gives its own).
    void set_input(std::string_view shown, std::string_view stem);
    // A block that goes into `file` (as create names it), from a BlockLog:
    // the names of the files and the report of a taken name need it.
    void block(std::string_view file, std::uint64_t line_number, std::string_view data_name);

    // Gives the writer what has been gathered; throws the first failure.
    void hand_over();
    // Hands over, waits until the writer has carried out everything, and
    // throws the first failure.
    void wait_for_writes();
    // Closes the current file and waits for all of it; throws the first failure.
    void finish();
    // Removes the current file, once what came before it is written: a block
    // that could not be finished. Returns its name, or "" when none was removed
    // (none was open, or the name now belongs to a file this run did not make);
    // in members, the name of the one dropped while names are kept.
    std::string discard();

    // How many files the writer has closed, whole: at any time. They are the
    // first ones created.
    std::size_t files_closed() const { return files_closed_.load(std::memory_order_acquire); }
    // How many files the writer has created (under their hidden names; in
    // members, once added), and how many have their own names, whole or left
    // unfinished: at any time.
    std::size_t files_created() const { return files_created_.load(std::memory_order_acquire); }
    std::size_t files_named() const { return files_named_.load(std::memory_order_acquire); }
    // How many of the files created are settled: named, or gone for good
    // (discarded, their name taken at the rename); in the order created.
    std::size_t files_settled() const { return files_named() + files_lost_.load(std::memory_order_acquire); }
    // Whether the writer has failed; its failure then names the file it left
    // incomplete, if any. Final once the writer is done (after
    // wait_for_writes, finish or discard, or their failure).
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // The file a block was being written to and was not closed: "" when none.
    std::string unfinished() const;
    // The files created but the last, when it lost its name (discarded, or
    // its name taken at the rename), which the tables then leave out. Once
    // the writer is done.
    std::size_t files_kept() const { return files_created() - (last_lost_ ? 1 : 0); }

    // Keeps the name of each file named from now on in `journal`, so that
    // the files of one input can be removed; members are held back until
    // their input has ended. The two below are for once the writer is done
    // (after wait_for_writes or discard).
    void keep_names(Journal* journal);
    // Whether the files go into members, not the folder.
    bool into_members() const { return members_ != nullptr; }
    // The files named so far stay: their input has ended. Members held back
    // go into the archive; throws RunError.
    void forget_names();
    // Removes the files named since forget_names, each only while it is the
    // file this run made (members held back are dropped); a failure to
    // remove one throws RunError.
    struct Removed {
        std::size_t count = 0;
        std::size_t whole = 0;  // of them closed whole
        std::string first, last;  // as reports name them
    };
    Removed remove_named();

private:
    static constexpr std::size_t buffer_size = 64 * 1024;
    static constexpr std::size_t ops_per_buffer = 256;
    static constexpr std::size_t buffer_count = 4;

    // create_unnamed: a file whose name waits for its close (a close with a
    // name); the name it holds is the one it gets if it is left unfinished.
    // close_unfinished: a file cut short, neither checked nor counted whole.
    enum class OpKind : std::uint8_t { create, create_unnamed, write, close, close_unfinished, discard };
    void close_as(OpKind kind);
    struct Op {
        OpKind kind;
        std::uint32_t begin;  // the name or the bytes, as offsets into the buffer
        std::uint32_t end;
    };
    struct Buffer {
        std::size_t used = 0;
        std::size_t op_count = 0;
        std::array<Op, ops_per_buffer> ops;
        std::array<char, buffer_size> bytes;
    };

    Buffer& current();
    // The room of LineSink: offered after a write, taken back at every other call.
    void offer_room();
    void take_back_room();
    // `more_to_come`: more input may follow, so the writer may be worth starting.
    void give_current(bool more_to_come);
    void make_room(std::size_t bytes, std::size_t ops);
    void add_op(OpKind kind, std::string_view bytes = {});
    void append(std::string_view bytes);
    void throw_if_failed();
    void wait_until_done();
    // The current file's name from the template; `given`: throws when this
    // run gave it already, and else notes it as given.
    void name_current(std::string& name, bool given);
    bool may_start_writer();
    bool start_writer();
    void run_writer();
    void carry_out(const Buffer& buffer);
    void carry_out(const Op& op, const Buffer& buffer);
    // A file into the members: added when whole, else dropped.
    void close_member(bool whole);
    void open_hidden();
    void keep_name(std::uint64_t device, std::uint64_t inode, bool whole);
    // Gives the hidden file its own name; returns 0 or the error. Throws nothing.
    int give_name();

    const int folder_;
    const std::string shown_folder_;
    const Writer writer_start_;
    FileCheck* const check_;
    Members* members_ = nullptr;
    bool may_start_writer_ = false;  // more than one processor to run on, and a thread to be had
    bool processors_counted_ = false;
    // Used by the thread that runs the rules alone.
    bool open_ = false;
    std::string open_name_;
    std::string open_file_;  // as create named it
    // Names from a template, when not the default: the current file's number
    // and block, the block logged for the file to come, the input.
    const NameTemplate* names_ = nullptr;
    std::int64_t open_number_ = 0;
    std::string open_block_;
    std::uint64_t open_block_line_ = 0;
    std::string next_file_;
    std::string next_block_;
    std::uint64_t next_block_line_ = 0;
    std::string input_shown_;
    std::string input_stem_;
    std::unordered_set<std::string> names_given_;  // without {n} only
    // What the buffers carried out without the writer have held: a run that
    // reads in smaller pieces hands over more often, and the writer starts
    // after as much output all the same.
    std::size_t carried_out_bytes_ = 0;

    // Used by the writer alone while it works, read by the other thread only
    // once the writer has carried everything out (wait_until_done).
    int fd_ = -1;
    std::string fd_name_;   // the file's own name
    std::string hidden_name_;  // the name it is written under until it is whole
    std::string hidden_prefix_;  // ".cifsplit-PID-"
    std::uint64_t hidden_count_ = 0;
    bool rename_refused_ = false;  // the file system takes no RENAME_NOREPLACE: link and unlink
    int hidden_left_ = 0;  // the error of an unlink after the link
    std::string removed_name_;
    bool last_lost_ = false;  // the last file created has no name of its own
    Journal* kept_names_ = nullptr;
    std::string kept_record_;
    bool in_file_ = false;  // a file created and not closed whole
    std::string failure_;
    std::atomic<std::size_t> files_closed_{0};
    std::atomic<std::size_t> files_created_{0};
    std::atomic<std::size_t> files_named_{0};
    std::atomic<std::size_t> files_lost_{0};

    std::mutex mutex_;
    std::condition_variable work_;  // the writer waits for buffers here
    std::condition_variable done_;  // and the other thread for free ones
    std::uint64_t buffers_given_ = 0;  // how many were handed over, under mutex_
    std::uint64_t buffers_done_ = 0;   // how many the writer carried out, under mutex_
    bool stopping_ = false;
    std::atomic<bool> failed_{false};
    // Made when first needed; the first run's first in static room (a small
    // run then needs no more heap than malloc takes at its start).
    std::array<StaticRoom<Buffer>::Pointer, buffer_count> buffers_;
    std::thread writer_;
};

}  // namespace cifsplit

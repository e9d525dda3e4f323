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
#include <thread>

#include "chain/output_files.h"
#include "io/file_check.h"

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
// there are four buffers then, and when all are with the writer the next
// hand-over waits. So a small file is written without a thread, and a large
// one with the file system's work beside the rules.
//
// The writer stops at its first failure (a create, write or close that
// fails): it carries out nothing after it, so no later file is created. The
// failure is kept and thrown, as a RunError, from the next create, hand-over
// or full buffer, or from `finish` and `wait_for_writes`; it is always the
// first failure that is reported.
//
// Because every hand-over comes before a read of input, a block that is
// finished when the input keeps the program waiting is with the writer, and
// soon written: a kill then loses only the block being read. Nothing is
// synced, so a power cut may lose what the system had not yet put on disk.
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

    // Gives the writer what has been gathered; throws the first failure.
    void hand_over();
    // Hands over, waits until the writer has carried out everything, and
    // throws the first failure.
    void wait_for_writes();
    // Closes the current file and waits for all of it; throws the first failure.
    void finish();
    // Removes the current file, once what came before it is written: a block
    // that could not be finished. Returns its name, or "" when none was removed
    // (none was open, or the name now belongs to a file this run did not make).
    std::string discard();

    // How many files were created, once the writer is done (after
    // wait_for_writes, finish or discard, or their failure).
    std::size_t files_created() const { return files_created_; }
    // How many files the writer has closed, whole: at any time. They are the
    // first ones created.
    std::size_t files_closed() const { return files_closed_.load(std::memory_order_acquire); }
    // Whether the writer has failed; its failure then names the file it left
    // incomplete, if any. Once the writer is done, as files_created.
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // The file a block was being written to and was not closed: "" when none.
    std::string unfinished() const { return open_ ? shown_folder_ + open_name_ : std::string(); }

private:
    static constexpr std::size_t buffer_size = 64 * 1024;
    static constexpr std::size_t ops_per_buffer = 256;
    static constexpr std::size_t buffer_count = 4;

    enum class OpKind : std::uint8_t { create, write, close, close_unfinished, discard };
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
    bool may_start_writer();
    bool start_writer();
    void run_writer();
    void carry_out(const Buffer& buffer);
    void carry_out(const Op& op, const Buffer& buffer);

    const int folder_;
    const std::string shown_folder_;
    const Writer writer_start_;
    FileCheck* const check_;
    bool may_start_writer_ = false;  // more than one processor to run on, and a thread to be had
    bool processors_counted_ = false;
    // Used by the thread that runs the rules alone.
    bool open_ = false;
    std::string open_name_;
    // What the buffers carried out without the writer have held: a run that
    // reads in smaller pieces hands over more often, and the writer starts
    // after as much output all the same.
    std::size_t carried_out_bytes_ = 0;

    // Used by the writer alone while it works, read by the other thread only
    // once the writer has carried everything out (wait_until_done).
    int fd_ = -1;
    std::string fd_name_;
    std::string removed_name_;
    std::size_t files_created_ = 0;
    bool in_file_ = false;  // a file created and not closed whole
    std::string failure_;
    std::atomic<std::size_t> files_closed_{0};

    std::mutex mutex_;
    std::condition_variable work_;  // the writer waits for buffers here
    std::condition_variable done_;  // and the other thread for free ones
    std::uint64_t buffers_given_ = 0;  // how many were handed over, under mutex_
    std::uint64_t buffers_done_ = 0;   // how many the writer carried out, under mutex_
    bool stopping_ = false;
    std::atomic<bool> failed_{false};
    std::array<std::unique_ptr<Buffer>, buffer_count> buffers_;  // made when first needed
    std::thread writer_;
};

}  // namespace cifsplit

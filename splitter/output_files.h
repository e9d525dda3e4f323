#pragma once
// Where the blocks go: one new file per block, at most one open at a time.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "splitter/line.h"

namespace cifsplit {

class OutputFiles {
public:
    virtual ~OutputFiles() = default;

    // Creates the named file new; a name that is taken in any way ends the run.
    virtual void create(std::string_view name) = 0;
    // One line and its LF: `head`, then `tail` right after it. Before the first
    // block no file is open, and the line has nowhere to go: it is discarded.
    virtual void write(std::string_view head, std::string_view tail) = 0;
    void write_line(std::string_view text) { write(text, {}); }
    // A line as it was read: longer than 80 columns, it is written whole.
    void write_whole(const Line& line)
    {
        if (line.tail().empty())
            write(line.text(), {});
        else
            write(line.all_columns(), line.tail());
    }
    // Closes the current file, if one is open.
    virtual void close() = 0;
    // Waits until the files hold every line so far, and reports the first
    // failure on the way.
    virtual void wait_for_writes() {}
};

// Files in the working directory. The lines are gathered in buffers of our own
// together with what is to be done around them (create, close), and a writer
// thread carries that out in the order given, a buffer at a time, so that the
// file system's work runs beside the reading and the rules. The writer stops at
// its first failure: no later file is created. The failure is reported from the
// next create, full buffer or hand_over_if_idle, or from wait_for_writes and finish.
class DiskFiles final : public OutputFiles {
public:
    DiskFiles() = default;
    DiskFiles(const DiskFiles&) = delete;
    DiskFiles& operator=(const DiskFiles&) = delete;
    // Keeps what was written when a run ends early; errors then go unreported,
    // because the first one has been.
    ~DiskFiles() override;

    void create(std::string_view name) override;
    void write(std::string_view head, std::string_view tail) override;
    void close() override;
    // Hands over everything gathered so far, waits for it, and throws the first failure.
    void wait_for_writes() override;

    // Closes the current file and waits for all of it; throws the first failure.
    void finish();

    // Gives the writer what has been gathered if it has nothing else to do, and
    // throws its first failure. Called before the input is read on, so that
    // finished blocks are not kept back while the input keeps us waiting, nor
    // lost to a kill.
    void hand_over_if_idle();

    // Removes the current file, once what came before it is written: a block that
    // could not be finished. Returns its name, or an empty string when none was removed.
    std::string discard();

private:
    static constexpr std::size_t buffer_size = 64 * 1024;
    static constexpr std::size_t ops_per_buffer = 256;
    static constexpr std::size_t buffer_count = 4;  // bounds the memory in flight

    enum class OpKind : std::uint8_t { create, write, close, discard };
    struct Op {
        OpKind kind;
        std::uint32_t begin = 0;  // the name or the lines, in the buffer's bytes
        std::uint32_t end = 0;
    };
    struct Buffer {
        std::size_t used = 0;
        std::size_t op_count = 0;
        std::array<Op, ops_per_buffer> ops;
        std::array<char, buffer_size> bytes;
    };

    Buffer& current() { return buffers_[handed_over_ % buffer_count]; }
    void make_room(std::size_t bytes, std::size_t ops);
    void append(std::string_view bytes);
    void add_op(OpKind kind, std::string_view bytes = {});
    void hand_over();
    void throw_if_failed();
    void wait_until_done();
    void carry_out(const Buffer& buffer);
    void carry_out(const Op& op, const Buffer& buffer);
    void run_writer();

    // Owned by the thread that hands over the lines.
    bool open_ = false;
    std::uint64_t handed_over_ = 0;

    // Owned by the writer while it works.
    int fd_ = -1;
    std::string fd_name_;
    std::string removed_name_;
    std::string failure_;

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::uint64_t carried_out_ = 0;  // buffers finished, under mutex_
    bool stopping_ = false;
    std::atomic<bool> failed_{false};
    std::array<Buffer, buffer_count> buffers_;
    std::thread writer_;
};

}  // namespace cifsplit

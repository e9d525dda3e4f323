/*
 * Gathers records in one memory block and moves the block to a file when the next record would not
 * fit, so the file followed by the block is the order of adding. Playback reads straight from the
 * block while nothing has been spilled; otherwise the rest is spilled too, and the file is read
 * back through the same block. The file is opened at the first spill and kept across drops, with
 * spilled_ as both its length in use and the place of the next write.
 */
#include "io/journal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "io/errors.h"

namespace cifsplit {

namespace {

// A record's head: its stream, then its size in 8 bytes.
constexpr std::size_t head_size = 9;

void put_head(char* to, std::uint8_t stream, std::uint64_t size)
{
    to[0] = static_cast<char>(stream);
    // Copied as bytes, since a head may begin at any address; the same process reads it back, so
    // the machine's byte order will do.
    std::memcpy(to + 1, &size, sizeof size);
}

// "cannot <what> the journal in '<folder>': <reason>".
RunError journal_error(std::string_view what, const std::string& folder, int err)
{
    std::string message = io_error(what, folder, err).what();
    message.insert(std::string_view("cannot ").size() + what.size() + 1, "the journal in ");
    return RunError(message);
}

}  // namespace

Journal::Journal(int folder, std::string shown_folder)
    : folder_(folder), shown_folder_(std::move(shown_folder)), memory_(new char[memory_size])
{
    if (folder_ == temporary_folder) {
        const char* named = std::getenv("TMPDIR");
        shown_folder_ = named && *named != '\0' ? named : "/tmp";
        shown_folder_ += '/';
    }
}

Journal::~Journal()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string Journal::shown() const
{
    return shown_folder_.empty() ? std::string(".") : shown_folder_.substr(0, shown_folder_.size() - 1);
}

void Journal::add(std::uint8_t stream, std::string_view bytes)
{
    // used_ never exceeds memory_size, so the subtraction cannot wrap. With used_ at 1,048,570
    // only 6 bytes are left, and even an empty record spills the block first.
    if (memory_size - used_ < head_size + bytes.size()) {
        spill_memory();
        // The block is empty now, so a body over 1,048,567 bytes can go straight to the file and
        // still follow the earlier records.
        if (memory_size < head_size + bytes.size()) {
            std::array<char, head_size> head;
            put_head(head.data(), stream, bytes.size());
            spill({head.data(), head.size()});
            spill(bytes);
            return;
        }
    }
    put_head(memory_.get() + used_, stream, bytes.size());
    if (!bytes.empty())
        std::memcpy(memory_.get() + used_ + head_size, bytes.data(), bytes.size());
    used_ += head_size + bytes.size();
}

void Journal::spill_memory()
{
    spill({memory_.get(), used_});
    used_ = 0;
}

void Journal::open_file()
{
    // The temporary folder is opened only when the journal needs a file.
    struct Folder {
        // Needed only as the base of the openat calls below, so it is closed on return or throw.
        int fd = -1;
        ~Folder()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } opened;
    int folder = folder_;
    if (folder_ == temporary_folder) {
        opened.fd = ::openat(AT_FDCWD, shown().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (opened.fd < 0)
            throw journal_error("create", shown(), errno);
        folder = opened.fd;
    }
    // Unnamed: it goes with the process however the run ends.
    fd_ = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0)
        return;
    // A file system without unnamed files: a hidden name, gone as soon as made.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        throw journal_error("create", shown(), errno);
    const std::string prefix = ".cifsplit-" + std::to_string(::getpid()) + "-journal-";
    for (unsigned count = 0;; ++count) {
        const std::string name = prefix + std::to_string(count);
        fd_ = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            ::unlinkat(folder, name.c_str(), 0);
            return;
        }
        if (errno != EEXIST)
            throw journal_error("create", shown(), errno);
    }
}

void Journal::spill(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (fd_ < 0)
        open_file();
    while (!bytes.empty()) {
        const ssize_t put = write_bytes(fd_, bytes.data(), bytes.size(), static_cast<off_t>(spilled_));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw journal_error("write", shown(), errno);
        }
        // A write may take only part; the rest goes on from the new spilled_.
        bytes.remove_prefix(static_cast<std::size_t>(put));
        spilled_ += static_cast<std::uint64_t>(put);
    }
}

void Journal::drop()
{
    used_ = 0;
    if (spilled_ != 0) {
        // Set before the truncation, so the journal is empty even when that throws; the next spill
        // writes from offset 0 again.
        spilled_ = 0;
        // Its room goes back; a file that keeps it is still read from the start only.
        if (::ftruncate(fd_, 0) != 0)
            throw journal_error("write", shown(), errno);
    }
}

void Journal::play_records(Sink sink, void* context)
{
    // Whatever the sink throws, the records are forgotten: none is told twice.
    struct Forget {
        Journal& journal;
        ~Forget()
        {
            // A throw from this destructor would end the process; the counts are already zero when
            // drop fails.
            try {
                journal.drop();
            } catch (const RunError&) {
            }
        }
    } forget{*this};
    if (spilled_ == 0) {
        for (std::size_t at = 0; at < used_;) {
            std::uint64_t size;
            std::memcpy(&size, memory_.get() + at + 1, sizeof size);
            sink(context, static_cast<std::uint8_t>(memory_[at]), {memory_.get() + at + head_size, size});
            at += head_size + size;
        }
        return;
    }
    // All in the file, in order, read back through the memory: a record
    // that fits there whole is given whole, a longer one in pieces.
    spill_memory();
    // Nothing is held in the block after the spill, so it serves as the read buffer: at to have is
    // unread, and offset is where the next read begins.
    char* const memory = memory_.get();
    std::size_t at = 0, have = 0;
    std::uint64_t offset = 0;
    // Moves the unread bytes to the front, then reads until the block is full or all spilled_
    // bytes are in. This overwrites the bytes earlier sink calls were given.
    const auto fill = [&] {
        std::memmove(memory, memory + at, have - at);
        have -= at;
        at = 0;
        while (have < memory_size && offset < spilled_) {
            const ssize_t got = ::pread(fd_, memory + have,
                                        static_cast<std::size_t>(std::min<std::uint64_t>(memory_size - have, spilled_ - offset)),
                                        static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            // An end of file before spilled_ bytes has no errno of its own, so it is reported as
            // EIO.
            if (got <= 0)
                throw journal_error("read", shown(), got < 0 ? errno : EIO);
            have += static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
    };
    std::uint8_t stream = 0;
    std::uint64_t body_left = 0;
    for (;;) {
        if (body_left > 0) {
            if (at == have)
                fill();
            const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(body_left, have - at));
            sink(context, stream, {memory + at, take});
            at += take;
            body_left -= take;
            continue;
        }
        if (at == have && offset == spilled_)
            return;
        if (have - at < head_size)
            fill();
        if (have - at < head_size)
            throw journal_error("read", shown(), EIO);
        stream = static_cast<std::uint8_t>(memory[at]);
        std::uint64_t size;
        std::memcpy(&size, memory + at + 1, sizeof size);
        // Too long for the block: only the head is passed here, and the branch above hands out the
        // body. A first record of 3,000,000 bytes comes as pieces of 1,048,567, 1,048,576 and
        // 902,857 bytes.
        if (head_size + size > memory_size) {
            at += head_size;
            body_left = size;
            continue;
        }
        // After a fill the record starts at the front of the block, where it is known to fit in
        // one piece.
        if (have - at < head_size + size)
            fill();
        if (have - at < head_size + size)
            throw journal_error("read", shown(), EIO);
        sink(context, stream, {memory + at + head_size, static_cast<std::size_t>(size)});
        at += head_size + static_cast<std::size_t>(size);
    }
}

}  // namespace cifsplit

#include "io/disk_files.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <system_error>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "io/errors.h"
#include "io/journal.h"

namespace cifsplit {

namespace {

bool more_than_one_processor()
{
    cpu_set_t processors;
    if (sched_getaffinity(0, sizeof processors, &processors) != 0)
        return false;
    // Counted here, not by CPU_COUNT: its library function would be one more
    // symbol for the loader to bind at every start.
    std::array<std::uint64_t, sizeof processors / sizeof(std::uint64_t)> words;
    std::memcpy(words.data(), &processors, sizeof words);
    int count = 0;
    for (const std::uint64_t word : words)
        count += std::popcount(word);
    return count > 1;
}

}  // namespace

DiskFiles::DiskFiles(int folder, std::string shown_folder, Writer writer, FileCheck* check)
    : folder_(folder),
      shown_folder_(std::move(shown_folder)),
      writer_start_(writer),
      check_(check),
      hidden_prefix_(".cifsplit-" + std::to_string(::getpid()) + "-")
{
}

// Asked only when the writer would start, so a small run makes no system call for it.
bool DiskFiles::may_start_writer()
{
    if (!processors_counted_) {
        processors_counted_ = true;
        may_start_writer_ = writer_start_ == Writer::from_the_start || more_than_one_processor();
    }
    return may_start_writer_;
}

DiskFiles::Buffer& DiskFiles::current()
{
    StaticRoom<Buffer>::Pointer& buffer = buffers_[buffers_given_ % buffer_count];
    // Not zeroed: only the bytes and ops below `used` and `op_count` are read,
    // and clearing 64 KiB costs a small run more than its rules do.
    if (!buffer)
        buffer = StaticRoom<Buffer>::make_for_overwrite();
    return *buffer;
}

DiskFiles::~DiskFiles()
{
    try {
        close_unfinished();
    } catch (...) {
        // A name the run gave already: the file is discarded.
    }
    try {
        give_current(false);
    } catch (...) {
        // The writer has failed, or memory ran out for the next buffer (what
        // was gathered is with the writer then); the run has its error already.
    }
    if (writer_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_one();
        writer_.join();
    }
    // Memory ran out with a file open: it keeps what it got, as after any error.
    if (fd_ >= 0) {
        ::close(fd_);
        if (give_name() != 0)
            ::unlinkat(folder_, hidden_name_.c_str(), 0);
    }
}

void DiskFiles::create(std::string_view name)
{
    close();  // takes back the room
    throw_if_failed();
    if (!names_ || names_->is_default()) {
        add_op(OpKind::create, name);
        open_ = true;
        open_name_.assign(name);
        return;
    }
    open_number_ = number_of(name);
    if (name == next_file_) {
        open_block_.swap(next_block_);
        open_block_line_ = next_block_line_;
    } else {
        open_block_.clear();
        open_block_line_ = 0;
    }
    next_file_.clear();
    open_file_.assign(name);
    // Given now when the blocks do not tell it; else only if the file is left unfinished.
    name_current(open_name_, !names_->needs_block());
    add_op(names_->needs_block() ? OpKind::create_unnamed : OpKind::create, open_name_);
    open_ = true;
}

void DiskFiles::into(Members& members)
{
    members_ = &members;
    if (kept_names_)
        members_->hold_back();
}

void DiskFiles::keep_names(Journal* journal)
{
    kept_names_ = journal;
    if (members_ && journal)
        members_->hold_back();
}

void DiskFiles::set_input(std::string_view shown, std::string_view stem)
{
    input_shown_.assign(shown);
    input_stem_.assign(stem);
}

void DiskFiles::block(std::string_view file, std::uint64_t line_number, std::string_view data_name)
{
    // The block of the file to come is logged before that file is created.
    if (open_ && file == open_file_) {
        open_block_.assign(block_of(data_name));
        open_block_line_ = line_number;
    } else {
        next_file_.assign(file);
        next_block_.assign(block_of(data_name));
        next_block_line_ = line_number;
    }
}

void DiskFiles::name_current(std::string& name, bool given)
{
    names_->name(name, open_number_, open_block_, input_stem_);
    if (!given || names_->has_number() || names_given_.insert(name).second)
        return;
    throw RunError("cannot create '" + shown_name(shown_folder_ + name) + "' for block '" + shown_name(open_block_) +
                   "' (line " + std::to_string(open_block_line_) + " of '" + shown_name(input_shown_) +
                   "'): File exists; put {n} in --name");
}

std::string DiskFiles::unfinished() const
{
    if (!open_ || members_)
        return {};
    if (!names_ || !names_->needs_block())
        return shown_folder_ + open_name_;
    std::string name;
    names_->name(name, open_number_, open_block_, input_stem_);
    return shown_folder_ + name;
}

void DiskFiles::write(std::string_view head, std::string_view tail)
{
    if (!open_)
        return;
    take_back_room();
    const std::size_t size = head.size() + tail.size() + 1;
    if (size > buffer_size) {
        // Longer than a buffer: written across as many as it takes.
        append(head);
        append(tail);
        append("\n");
        offer_room();
        return;
    }
    make_room(size, 1);
    Buffer& buffer = current();
    // Lines that follow one another in the buffer make one write.
    if (buffer.op_count == 0 || buffer.ops[buffer.op_count - 1].kind != OpKind::write)
        buffer.ops[buffer.op_count++] = {OpKind::write, static_cast<std::uint32_t>(buffer.used),
                                         static_cast<std::uint32_t>(buffer.used)};
    char* out = buffer.bytes.data() + buffer.used;
    std::memcpy(out, head.data(), head.size());
    if (!tail.empty())
        std::memcpy(out + head.size(), tail.data(), tail.size());
    out[size - 1] = '\n';
    buffer.used += size;
    buffer.ops[buffer.op_count - 1].end = static_cast<std::uint32_t>(buffer.used);
    offer_room();
}

// The lines after this one, up to the next call, go into the buffer straight
// on from it, as part of the same write.
void DiskFiles::offer_room()
{
    Buffer& buffer = current();
    room_ = buffer.bytes.data() + buffer.used;
    room_end_ = buffer.bytes.data() + buffer_size;
}

void DiskFiles::take_back_room()
{
    if (room_ == nullptr)
        return;
    Buffer& buffer = current();
    buffer.used = static_cast<std::size_t>(room_ - buffer.bytes.data());
    buffer.ops[buffer.op_count - 1].end = static_cast<std::uint32_t>(buffer.used);
    room_ = nullptr;
    room_end_ = nullptr;
}

void DiskFiles::close() { close_as(OpKind::close); }

void DiskFiles::close_unfinished() { close_as(OpKind::close_unfinished); }

void DiskFiles::close_as(OpKind kind)
{
    take_back_room();
    if (!open_)
        return;
    if (names_ && names_->needs_block()) {
        // Named once its last block is known.
        try {
            name_current(open_name_, true);
        } catch (const RunError&) {
            open_ = false;
            add_op(OpKind::discard);
            throw;
        }
        open_ = false;
        add_op(kind, open_name_);
        return;
    }
    open_ = false;
    add_op(kind);
}

void DiskFiles::hand_over()
{
    take_back_room();
    give_current(true);
    throw_if_failed();
}

void DiskFiles::wait_for_writes()
{
    take_back_room();
    give_current(false);
    wait_until_done();
    throw_if_failed();
}

void DiskFiles::finish()
{
    close();
    wait_for_writes();
}

std::string DiskFiles::discard()
{
    take_back_room();
    const bool was_open = open_;
    if (open_) {
        open_ = false;
        add_op(OpKind::discard);
    }
    give_current(false);
    wait_until_done();
    return was_open ? std::exchange(removed_name_, {}) : std::string();
}

void DiskFiles::give_current(bool more_to_come)
{
    Buffer& buffer = current();
    if (buffer.op_count == 0)
        return;
    if (!writer_.joinable()) {
        // Once the run is ending, the writer is not worth starting.
        const bool wanted =
            writer_start_ == Writer::from_the_start || (more_to_come && carried_out_bytes_ >= buffer_size);
        if (!(wanted && may_start_writer() && start_writer())) {
            carry_out(buffer);
            carried_out_bytes_ += buffer.used;
            buffer.used = 0;
            buffer.op_count = 0;
            return;
        }
    }
    {
        std::lock_guard lock(mutex_);
        ++buffers_given_;
    }
    work_.notify_one();
    // The next buffer is free once the writer is done with what it held before.
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return buffers_done_ + buffer_count > buffers_given_; });
    }
    current().used = 0;
    current().op_count = 0;
}

void DiskFiles::make_room(std::size_t bytes, std::size_t ops)
{
    const Buffer& buffer = current();
    if (buffer.used + bytes > buffer_size || buffer.op_count + ops > ops_per_buffer)
        hand_over();
}

void DiskFiles::add_op(OpKind kind, std::string_view bytes)
{
    make_room(bytes.size(), 1);
    Buffer& buffer = current();
    const auto begin = static_cast<std::uint32_t>(buffer.used);
    if (!bytes.empty())
        std::memcpy(buffer.bytes.data() + buffer.used, bytes.data(), bytes.size());
    buffer.used += bytes.size();
    buffer.ops[buffer.op_count++] = {kind, begin, static_cast<std::uint32_t>(buffer.used)};
}

// Bytes that follow one another in the buffer make one write; what does not
// fit goes on in the next buffer.
void DiskFiles::append(std::string_view bytes)
{
    while (!bytes.empty()) {
        make_room(1, 1);
        Buffer& buffer = current();
        if (buffer.op_count == 0 || buffer.ops[buffer.op_count - 1].kind != OpKind::write)
            buffer.ops[buffer.op_count++] = {OpKind::write, static_cast<std::uint32_t>(buffer.used),
                                             static_cast<std::uint32_t>(buffer.used)};
        const std::size_t take = std::min(bytes.size(), buffer_size - buffer.used);
        std::memcpy(buffer.bytes.data() + buffer.used, bytes.data(), take);
        buffer.used += take;
        buffer.ops[buffer.op_count - 1].end = static_cast<std::uint32_t>(buffer.used);
        bytes.remove_prefix(take);
    }
}

void DiskFiles::throw_if_failed()
{
    if (failed_.load(std::memory_order_acquire))
        throw RunError(failure_);
}

void DiskFiles::wait_until_done()
{
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return buffers_done_ == buffers_given_; });
}

bool DiskFiles::start_writer()
{
    // Interrupts are for the thread that reads: it decides when to stop.
    sigset_t interrupts, before;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    sigaddset(&interrupts, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &interrupts, &before);
    try {
        writer_ = std::thread(&DiskFiles::run_writer, this);
    } catch (const std::system_error&) {
        may_start_writer_ = false;  // the rules' thread writes on alone
    } catch (const std::bad_alloc&) {
        may_start_writer_ = false;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return writer_.joinable();
}

void DiskFiles::run_writer()
{
    for (;;) {
        const Buffer* buffer;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] { return buffers_done_ < buffers_given_ || stopping_; });
            if (buffers_done_ == buffers_given_)
                return;
            buffer = buffers_[buffers_done_ % buffer_count].get();
        }
        carry_out(*buffer);
        {
            std::lock_guard lock(mutex_);
            ++buffers_done_;
        }
        done_.notify_all();
    }
}

void DiskFiles::carry_out(const Buffer& buffer)
{
    // After the first failure nothing more is written, and no file created.
    if (failed_.load(std::memory_order_relaxed))
        return;
    try {
        for (std::size_t i = 0; i < buffer.op_count; ++i)
            carry_out(buffer.ops[i], buffer);
    } catch (const std::exception& error) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        // The unfinished file is kept under its own name, said to be
        // incomplete; where that name cannot be had, it goes. A member is
        // never left unfinished.
        if (in_file_ && members_) {
            members_->drop();
            in_file_ = false;
        } else if (in_file_ && give_name() != 0) {
            ::unlinkat(folder_, hidden_name_.c_str(), 0);
            in_file_ = false;
        }
        // Short enough to need no allocation, when memory has run out.
        constexpr const char* out_of_memory = "out of memory";
        try {
            failure_ = dynamic_cast<const RunError*>(&error) ? error.what() : out_of_memory;
        } catch (const std::bad_alloc&) {
            failure_ = out_of_memory;
        }
        // The file it was writing is named, when memory allows.
        if (in_file_) {
            try {
                failure_ += "; " + shown_name(shown_folder_ + fd_name_) + " is incomplete";
            } catch (const std::bad_alloc&) {
            }
        }
        failed_.store(true, std::memory_order_release);
    }
}

void DiskFiles::carry_out(const Op& op, const Buffer& buffer)
{
    const char* bytes = buffer.bytes.data() + op.begin;
    switch (op.kind) {
    case OpKind::create:
    case OpKind::create_unnamed:
        fd_name_.assign(bytes, op.end - op.begin);
        if (members_) {
            // Counted as created once it is a member: no table names a file
            // that never became one.
            members_->begin();
            in_file_ = true;
            return;
        }
        // A taken name stops the run before the file is written, as the
        // rename would after it: a second run into the same folder stops at once.
        if (struct stat taken {};
            op.kind == OpKind::create && ::fstatat(folder_, fd_name_.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            throw io_error("create", shown_folder_ + fd_name_, EEXIST);
        open_hidden();
        in_file_ = true;
        last_lost_ = false;
        files_created_.fetch_add(1, std::memory_order_release);
        return;
    case OpKind::write:
        if (members_) {
            members_->write({bytes, op.end - op.begin});
            return;
        }
        for (std::size_t left = op.end - op.begin; left > 0;) {
            const ssize_t put = write_bytes(fd_, bytes, left);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                throw io_error("write", shown_folder_ + fd_name_, errno);
            }
            bytes += put;
            left -= static_cast<std::size_t>(put);
        }
        return;
    case OpKind::close:
    case OpKind::close_unfinished: {
        // A file cut short is neither read back nor counted whole, but it
        // gets its name, and the report calls it incomplete.
        const bool whole = op.kind == OpKind::close;
        if (op.end != op.begin)
            fd_name_.assign(bytes, op.end - op.begin);
        if (members_) {
            close_member(whole);
            return;
        }
        if (check_ && whole)
            check_->check(fd_, shown_folder_ + fd_name_);
        struct stat made {};
        if (kept_names_ && ::fstat(fd_, &made) != 0)
            throw io_error("write", shown_folder_ + fd_name_, errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throw io_error("close", shown_folder_ + fd_name_, errno);
        in_file_ = false;
        // A name taken meanwhile: the file goes, and is never listed.
        if (const int error = give_name(); error != 0) {
            ::unlinkat(folder_, hidden_name_.c_str(), 0);
            last_lost_ = true;
            files_lost_.fetch_add(1, std::memory_order_release);
            throw io_error("create", shown_folder_ + fd_name_, error);
        }
        if (kept_names_)
            keep_name(made.st_dev, made.st_ino, whole);
        if (whole)
            files_closed_.fetch_add(1, std::memory_order_release);
        if (hidden_left_ != 0)
            throw io_error("remove", shown_folder_ + hidden_name_, hidden_left_);
        return;
    }
    case OpKind::discard: {
        if (members_) {
            members_->drop();
            in_file_ = false;
            // Named as a file removed would be, for the report of a failed input.
            if (kept_names_)
                removed_name_ = shown_folder_ + fd_name_;
            return;
        }
        // Only the file this run made: not one that has taken its name since.
        struct stat made {}, named {};
        const bool ours = ::fstat(fd_, &made) == 0 &&
                          ::fstatat(folder_, hidden_name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                          made.st_dev == named.st_dev && made.st_ino == named.st_ino;
        ::close(fd_);
        fd_ = -1;
        in_file_ = false;
        if (ours && ::unlinkat(folder_, hidden_name_.c_str(), 0) == 0)
            removed_name_ = shown_folder_ + fd_name_;
        last_lost_ = true;
        files_lost_.fetch_add(1, std::memory_order_release);
        return;
    }
    }
}

void DiskFiles::close_member(bool whole)
{
    if (!whole) {
        members_->drop();
        in_file_ = false;
        return;
    }
    if (check_)
        check_->check(members_->held(), shown_folder_ + fd_name_);
    members_->end(fd_name_);
    in_file_ = false;
    if (kept_names_)
        keep_name(0, 0, true);
    files_created_.fetch_add(1, std::memory_order_release);
    files_named_.fetch_add(1, std::memory_order_release);
    files_closed_.fetch_add(1, std::memory_order_release);
}

// A record of the file: whether whole, its device and inode, its name.
void DiskFiles::keep_name(std::uint64_t device, std::uint64_t inode, bool whole)
{
    kept_record_.assign(1, whole ? '1' : '0');
    kept_record_.append(reinterpret_cast<const char*>(&device), sizeof device);
    kept_record_.append(reinterpret_cast<const char*>(&inode), sizeof inode);
    kept_record_ += fd_name_;
    kept_names_->add(0, kept_record_);
}

void DiskFiles::forget_names()
{
    if (!kept_names_)
        return;
    kept_names_->drop();
    if (members_)
        members_->let_go();
}

DiskFiles::Removed DiskFiles::remove_named()
{
    Removed removed;
    if (!kept_names_)
        return removed;
    if (members_)
        members_->take_back();
    constexpr std::size_t name_at = 1 + 2 * sizeof(std::uint64_t);
    kept_names_->play([&](std::uint8_t, std::string_view record) {
        std::uint64_t device, inode;
        std::memcpy(&device, record.data() + 1, sizeof device);
        std::memcpy(&inode, record.data() + 1 + sizeof device, sizeof inode);
        const std::string name(record.substr(name_at));
        // Only the file this run made: not one that has taken its name since.
        // A member held back is gone already.
        struct stat named {};
        if (!members_ && (::fstatat(folder_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                          named.st_dev != device || named.st_ino != inode))
            return;
        if (!members_ && ::unlinkat(folder_, name.c_str(), 0) != 0)
            throw io_error("remove", shown_folder_ + name, errno);
        names_given_.erase(name);
        if (removed.count++ == 0)
            removed.first = shown_folder_ + name;
        removed.last = shown_folder_ + name;
        removed.whole += record[0] == '1';
    });
    return removed;
}

void DiskFiles::open_hidden()
{
    // O_EXCL: an existing file, directory or link of that name is never touched.
    // Readable too when checked: the check reads what this descriptor wrote.
    const int flags = (check_ ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC;
    for (;;) {
        std::array<char, 24> digits;
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), ++hidden_count_).ptr;
        hidden_name_.assign(hidden_prefix_).append(digits.data(), end);
        fd_ = ::openat(folder_, hidden_name_.c_str(), flags, 0666);
        if (fd_ >= 0)
            return;
        // Left by a run that died, or made by another: the next one.
        if (errno != EEXIST)
            throw io_error("create", shown_folder_ + fd_name_, errno);
    }
}

int DiskFiles::give_name()
{
    if (!rename_refused_) {
        if (::renameat2(folder_, hidden_name_.c_str(), folder_, fd_name_.c_str(), RENAME_NOREPLACE) == 0) {
            files_named_.fetch_add(1, std::memory_order_release);
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        rename_refused_ = true;  // the same for every file of the folder
    }
    if (::linkat(folder_, hidden_name_.c_str(), folder_, fd_name_.c_str(), 0) != 0)
        return errno;
    // The file is whole under its name then; the hidden name left is the
    // caller's to report.
    hidden_left_ = ::unlinkat(folder_, hidden_name_.c_str(), 0) == 0 ? 0 : errno;
    files_named_.fetch_add(1, std::memory_order_release);
    return 0;
}

}  // namespace cifsplit

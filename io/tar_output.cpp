/*
 * Holds one output file at a time until its size is known, because a tar header states the size
 * before the data. A member goes through begin(), write() as often as needed, then end(), which
 * maps the held bytes and feeds them to the tar writer; the writer calls back put(), which fills
 * `out_`. write_out() empties that buffer into the archive or, while members are held back, into a
 * second temporary file that let_go() copies from. Code called back by the writer must not throw,
 * so it leaves an errno or `cut_short_` in the object, and went() turns that into an exception or
 * a quiet stop. end_archive() comes last.
 */
#include "io/tar_output.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/errors.h"
#include "io/interrupt.h"
#include "io/module.h"

namespace cifsplit {

namespace {

// A member's header and a piece of its data at a time.
constexpr std::size_t out_size = 64 * 1024;

// A wait for a reader looks for a noted interrupt this often: the signal
// goes to the thread that reads, not to the writer's, which may be the one
// waiting here.
constexpr int interrupt_look_ms = 100;

// $TMPDIR, else /tmp.
const char* temporary_folder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder != '\0' ? folder : "/tmp";
}

}  // namespace

const TarFunctions& load_tar_writer()
{
    static const TarFunctions* loaded = nullptr;
    // A load that throws leaves `loaded` null, so a later call tries again.
    if (!loaded)
        loaded = reinterpret_cast<ArchiveWriter>(
            load_module_function(archive_module_file, archive_writer_function, "the tar writer of --tar"))();
    return *loaded;
}

std::int64_t archive_time()
{
    const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
    if (!fixed || *fixed == '\0') {
        // Not time(): the clock the progress line reads already, one library symbol fewer.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<std::int64_t>(now.tv_sec);
    }
    const std::string_view text(fixed);
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole text must be one number in range: "12x" stops before its end, "-5" parses but is
    // negative, and a count past 64 bits sets `error`. An empty value never gets here, since it
    // counts as unset above.
    if (error != std::errc() || end != text.data() + text.size() || seconds < 0)
        throw RunError("SOURCE_DATE_EPOCH is not a count of seconds: '" + shown_name(text) + "'");
    return seconds;
}

TarOutput::TarOutput(const std::string& path, std::int64_t time, bool check_names)
    : tar_(load_tar_writer()), shown_(path), time_(time), check_names_(check_names)
{
    // The umask can be read only by setting it, so it is zero for a moment and then put back. With
    // a umask of 022, `mode_` is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_ = 0666 & ~mask;
    out_.reset(new char[out_size]);
    if (path == "-") {
        fd_ = STDOUT_FILENO;
        errors_name_ = standard_output_report;
    } else {
        // O_EXCL makes an existing file an error instead of overwriting it.
        fd_ = ::openat(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw io_error("create", path, errno);
        owns_fd_ = true;
        path_ = path;
        errors_name_ = path;
    }
    struct stat found {};
    // When fstat fails, the output is taken as one that may wait, which costs extra polls but
    // keeps interrupts working.
    may_wait_ = ::fstat(fd_, &found) != 0 || !(S_ISREG(found.st_mode) || S_ISBLK(found.st_mode));
    memory_fd_ = ::memfd_create("cifsplit-member", MFD_CLOEXEC);
    if (memory_fd_ < 0) {
        // `errno` is kept first because discard() makes calls that can change it. The destructor
        // does not run for a constructor that throws, so each failure from here on has to close
        // what is already open.
        const int err = errno;
        discard();
        throw io_error("hold the members in memory for", shown_, err);
    }
    writer_ = tar_.open(&TarOutput::put_to, this);
    if (!writer_) {
        ::close(memory_fd_);
        discard();
        throw RunError("out of memory");
    }
}

TarOutput::~TarOutput()
{
    // The writer holds `this` as the context of put(), so it is freed while the buffer and the
    // descriptors are still there.
    if (writer_)
        tar_.free(writer_);
    if (spill_fd_ >= 0)
        ::close(spill_fd_);
    if (back_fd_ >= 0)
        ::close(back_fd_);
    if (memory_fd_ >= 0)
        ::close(memory_fd_);
    if (owns_fd_)
        ::close(fd_);
}

void TarOutput::discard()
{
    if (!owns_fd_)
        return;
    // Only the file made here: not one that has taken its name since.
    struct stat made {}, named {};
    if (::fstat(fd_, &made) == 0 && ::fstatat(AT_FDCWD, path_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        made.st_dev == named.st_dev && made.st_ino == named.st_ino)
        ::unlinkat(AT_FDCWD, path_.c_str(), 0);
    // Keeps the destructor from closing the descriptor a second time. `ended_` below turns a later
    // end_archive() into nothing, and `removed_` leaves report() empty.
    owns_fd_ = false;
    ::close(fd_);
    removed_ = true;
    ended_ = true;
}

// Resets whatever the last member left, whether it was ended or dropped, which is why drop() has
// nothing to do. Closing the spill file frees its room, as it has no name.
void TarOutput::begin()
{
    if (spill_fd_ >= 0) {
        ::close(spill_fd_);
        spill_fd_ = -1;
    }
    held_fd_ = memory_fd_;
    held_size_ = 0;
    if (::ftruncate(memory_fd_, 0) != 0)
        throw io_error("hold a member in memory for", shown_, errno);
}

void TarOutput::spill()
{
    const char* folder = temporary_folder();
    spill_fd_ = ::openat(AT_FDCWD, folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (spill_fd_ < 0)
        throw io_error("hold a member in", folder, errno);
    // sendfile advances `from` itself, so a short copy goes on where it stopped. A return of 0
    // before `held_size_` means that bytes are missing, which is reported as EIO.
    for (off_t from = 0; static_cast<std::uint64_t>(from) < held_size_;) {
        const ssize_t sent =
            ::sendfile(spill_fd_, memory_fd_, &from, static_cast<std::size_t>(held_size_) - static_cast<std::size_t>(from));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            throw io_error("hold a member in", folder, sent == 0 ? EIO : errno);
    }
    held_fd_ = spill_fd_;
    // The memory goes back at once: the member may be far from its end.
    if (::ftruncate(memory_fd_, 0) != 0)
        throw io_error("hold a member in memory for", shown_, errno);
    spill_folder_ = folder;
}

void TarOutput::write(std::string_view bytes)
{
    // Tested before the write, so memory never holds more than the limit of 4,194,304 bytes. With
    // 4,194,000 held, 304 more bytes still fit; 400 more move the member to the file first and
    // then go there at offset 4,194,000.
    if (held_fd_ == memory_fd_ && held_size_ + bytes.size() > held_in_memory)
        spill();
    while (!bytes.empty()) {
        const ssize_t written = write_bytes(held_fd_, bytes.data(), bytes.size(), static_cast<off_t>(held_size_));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (held_fd_ == memory_fd_)
                throw io_error("hold a member in memory for", shown_, errno);
            throw io_error("hold a member in", spill_folder_, errno);
        }
        held_size_ += static_cast<std::uint64_t>(written);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The kept errno values come first: when put() refuses bytes, they hold the real reason, which the
// writer's own message may lack.
void TarOutput::fail_archive(std::string_view name) const
{
    if (back_error_ != 0)
        throw io_error("hold a member in", back_folder_, back_error_);
    if (out_error_ != 0)
        throw io_error("write", errors_name_, out_error_);
    throw RunError("cannot add '" + shown_name(name) + "' to the archive '" + shown_name(shown_) +
                   "': " + shown_name(tar_.error(writer_)));
}

void TarOutput::end(std::string_view name)
{
    // Cut short by an interrupt: the rest goes nowhere, and the run ends soon.
    if (cut_short_)
        return;
    // The name is taken before anything is written, so a duplicate leaves no trace in the archive.
    // take_back() frees the names of members that it drops.
    if (check_names_ && !names_.emplace(name).second)
        throw io_error("create", name, EEXIST);
    const std::string member(name);
    if (holding_ && back_fd_ < 0)
        open_held_back();
    if (!went(tar_.begin_member(writer_, member.c_str(), held_size_, mode_, time_), name))
        return;
    // Until its end: a member held back and left half written is never let go.
    back_broken_ = holding_;
    // Counted once its header is accepted, so that end_archive() does not remove a file that holds
    // part of a member. Members held back are counted in let_go().
    if (!holding_)
        ++members_;
    // An empty member has no data step, and mmap refuses a length of 0.
    if (held_size_ > 0) {
        const auto size = static_cast<std::size_t>(held_size_);
        void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, held_fd_, 0);
        if (bytes == MAP_FAILED)
            throw io_error("read back", name, errno);
        const int written = tar_.data(writer_, bytes, size);
        ::munmap(bytes, size);
        // Comes after munmap because went() can throw.
        if (!went(written, name))
            return;
    }
    // Emptying `out_` here puts the member whole in its file before it is recorded as such, and
    // leaves the buffer free for let_go().
    if (!went(tar_.end_member(writer_), name) || !went(write_out() ? 0 : -1, name))
        return;
    back_broken_ = false;
    if (!holding_) {
        last_whole_ = member;
        return;
    }
    // A record is the 8-byte offset where the member ends in the held-back file, then its name.
    // Members of 1000 and 1500 bytes with plain 512-byte headers take 1536 and 2048 bytes, so
    // their records say 1536 and 3584.
    back_record_.assign(reinterpret_cast<const char*>(&back_size_), sizeof back_size_);
    back_record_ += member;
    back_ends_->add(0, back_record_);
}

void TarOutput::hold_back()
{
    if (!back_ends_)
        back_ends_ = std::make_unique<Journal>(Journal::temporary_folder, std::string());
    holding_ = true;
}

void TarOutput::open_held_back()
{
    const char* folder = temporary_folder();
    back_fd_ = ::openat(AT_FDCWD, folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (back_fd_ < 0)
        throw io_error("hold a member in", folder, errno);
    back_folder_ = folder;
}

// Writes at `back_size_`, which grows with each write. A failure stays in `back_error_`, and from
// then on put() refuses bytes.
bool TarOutput::hold_out() noexcept
{
    for (std::size_t at = 0; at < out_used_;) {
        const ssize_t written = write_bytes(back_fd_, out_.get() + at, out_used_ - at, static_cast<off_t>(back_size_));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            back_error_ = errno;
            return false;
        }
        at += static_cast<std::size_t>(written);
        back_size_ += static_cast<std::uint64_t>(written);
    }
    out_used_ = 0;
    return true;
}

// Needs an earlier hold_back(), which makes the journal. Members go out in record order, each from
// where the one before ended; bytes past the last record, left by a half-written member, are not
// copied. `holding_` stays set, so later members are held back too.
void TarOutput::let_go()
{
    // Each member whole in the archive before it is counted: an interrupt
    // may cut the copy short.
    std::uint64_t from = 0;
    back_ends_->play([&](std::uint8_t, std::string_view record) {
        if (cut_short_)
            return;
        std::uint64_t end;
        std::memcpy(&end, record.data(), sizeof end);
        const std::string_view name = record.substr(sizeof end);
        while (from < end) {
            const ssize_t got = ::pread(back_fd_, out_.get(),
                                        static_cast<std::size_t>(std::min<std::uint64_t>(out_size, end - from)),
                                        static_cast<off_t>(from));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw io_error("hold a member in", back_folder_, got < 0 ? errno : EIO);
            // `out_` serves as the copy buffer, and archive_out() writes `out_used_` bytes of it.
            out_used_ = static_cast<std::size_t>(got);
            from += static_cast<std::uint64_t>(got);
            if (!went(archive_out() ? 0 : -1, name))
                return;
        }
        ++members_;
        last_whole_.assign(name);
    });
    out_used_ = 0;
    back_size_ = 0;
    if (back_fd_ >= 0 && ::ftruncate(back_fd_, 0) != 0)
        throw io_error("hold a member in", back_folder_, errno);
}

void TarOutput::take_back()
{
    if (!back_ends_)
        return;
    back_size_ = 0;
    // The names are erased so that a later member may use them again; without `check_names_` none
    // were kept.
    if (check_names_)
        back_ends_->play([&](std::uint8_t, std::string_view record) {
            names_.erase(std::string(record.substr(sizeof(std::uint64_t))));
        });
    else
        back_ends_->drop();
    // Its room goes back. A file that keeps it does no harm: it is written
    // from the start again, and read only as far as it was written.
    if (back_fd_ >= 0 && ::ftruncate(back_fd_, 0) != 0) {
    }
}

// Looks at `cut_short_` before failing, since an interrupt also makes the writer return -1 and is
// not an error to report.
bool TarOutput::went(int status, std::string_view name) const
{
    if (status == 0)
        return true;
    if (cut_short_)
        return false;
    fail_archive(name);
}

int TarOutput::put_to(void* output, const void* bytes, std::size_t size) noexcept
{
    return static_cast<TarOutput*>(output)->put(bytes, size);
}

int TarOutput::put(const void* bytes, std::size_t size) noexcept
{
    const char* from = static_cast<const char*>(bytes);
    while (size > 0) {
        // Stops a retry after a failure: the buffer may be partly written, and sending it again
        // would repeat bytes.
        if (out_error_ != 0 || back_error_ != 0 || cut_short_)
            return -1;
        // With 65,000 of 65,536 bytes used, a piece of 1000 is split: 536 bytes fill the buffer,
        // which is written out, and 464 start the next one.
        const std::size_t take = std::min(size, out_size - out_used_);
        std::memcpy(out_.get() + out_used_, from, take);
        out_used_ += take;
        from += take;
        size -= take;
        if (out_used_ == out_size && !write_out())
            return -1;
    }
    return 0;
}

bool TarOutput::archive_out() noexcept
{
    const char* from = out_.get();
    std::size_t left = out_used_;
    while (left > 0) {
        std::size_t take = left;
        if (may_wait_) {
            // Room for PIPE_BUF bytes, which a pipe then takes without waiting.
            pollfd room{fd_, POLLOUT, 0};
            // Once an interrupt is noted the poll returns at once; before that it waits up to 0.1
            // s and the loop looks again. A reader that keeps up still gets the bytes after an
            // interrupt.
            const timespec look{0, (noted_interrupt() ? 0 : interrupt_look_ms) * 1'000'000L};
            const int ready = ::ppoll(&room, 1, &look, nullptr);
            if (ready < 0 && errno != EINTR) {
                out_error_ = errno;
                return false;
            }
            if (ready <= 0) {
                if (noted_interrupt() && ready == 0) {
                    cut_short_ = true;
                    return false;
                }
                continue;
            }
            // With 10,000 bytes left and a PIPE_BUF of 4096, the writes are 4096, 4096 and 1808,
            // with a poll before each.
            take = std::min<std::size_t>(left, PIPE_BUF);
        }
        const ssize_t written = write_bytes(fd_, from, take);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            out_error_ = errno;
            return false;
        }
        from += written;
        left -= static_cast<std::size_t>(written);
    }
    out_used_ = 0;
    return true;
}

void TarOutput::end_archive()
{
    if (ended_)
        return;
    ended_ = true;
    if (members_ == 0 && owns_fd_) {
        discard();
        return;
    }
    // What is still held back never reaches the archive.
    holding_ = false;
    if (back_broken_ && out_error_ == 0 && !cut_short_) {
        // The writer is inside that member: the end is its two empty records, written here.
        back_broken_ = false;
        // Replaces whatever hold_out() left in the buffer. The archive itself has whole members
        // alone so far, so 1024 zero bytes end it properly.
        out_used_ = 2 * 512;
        std::memset(out_.get(), 0, out_used_);
        if (archive_out())
            finished_ = true;
        else if (!cut_short_)
            fail_archive_end();
    } else if (out_error_ == 0 && !cut_short_) {
        // finish() hands its bytes to put(), which may leave them in `out_`; archive_out() sends
        // that rest.
        if (tar_.finish(writer_) != 0 || !archive_out()) {
            if (!cut_short_)
                fail_archive_end();
        } else {
            finished_ = true;
        }
    }
    if (owns_fd_) {
        owns_fd_ = false;
        // A failed close matters when the end was written, as the data may not have been stored;
        // otherwise the archive is already known to be cut short. Clearing `finished_` makes
        // report() say so.
        if (::close(fd_) != 0 && finished_) {
            finished_ = false;
            throw io_error("close", errors_name_, errno);
        }
    }
}

void TarOutput::fail_archive_end() const
{
    if (out_error_ != 0)
        throw io_error("write", errors_name_, out_error_);
    throw RunError("cannot end the archive '" + shown_name(shown_) + "': " + shown_name(tar_.error(writer_)));
}

// `last_whole_` changes only once a member is out in full, so an interrupt inside b.cif after
// a.cif gives "is cut short after a.cif".
std::string TarOutput::report() const
{
    if (removed_)
        return {};
    std::string said = "the archive '" + shown_name(shown_) + "' ";
    if (finished_)
        said += last_whole_.empty() ? "ends with no member" : "ends after " + shown_name(last_whole_);
    else
        said += last_whole_.empty() ? "is cut short before its first member"
                                    : "is cut short after " + shown_name(last_whole_);
    return said;
}

}  // namespace cifsplit

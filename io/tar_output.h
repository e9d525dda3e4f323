#pragma once
// The outputs as the members of one tar archive (--tar), written by the
// module of the tar writer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "io/journal.h"
#include "io/members.h"
#include "io/tar_module.h"

namespace cifsplit {

// The tar writer's module, loaded once: a RunError when it cannot be.
const TarFunctions& load_tar_writer();

// The members' time: the run's start, in seconds; SOURCE_DATE_EPOCH when it
// is set, so that runs at other times can give one archive too. A RunError
// when it is set to anything but a count of seconds.
std::int64_t archive_time();

// One archive, created new (or standard output for "-"), whose members are
// the files the writer ends whole, each written out as it ends. A file is
// held until its end in memory, and past `held_in_memory` bytes in an
// unnamed file of the temporary folder ($TMPDIR, else /tmp).
//
// Each member has the same metadata, so that two runs of one input give one
// archive: mode 0666 less the umask, owner and group 0 without names, and
// `time` as its time.
//
// Members held back (`hold_back`) are written, headers, data and padding,
// into an unnamed file of the temporary folder as they end, and copied into
// the archive from there when let go; those taken back never reach it.
//
// Writes to the archive go whole to a file; where they can wait on a reader
// (a pipe), they wait only until an interrupt is noted: from then on only
// what goes without waiting is written, and the archive is cut short where
// it stops.
class TarOutput final : public Members {
public:
    static constexpr std::size_t held_in_memory = std::size_t{4} << 20;

    // `check_names`: two files may have one name (a name template), so the
    // names given are kept to find the second. Throws RunError.
    TarOutput(const std::string& path, std::int64_t time, bool check_names);
    TarOutput(const TarOutput&) = delete;
    TarOutput& operator=(const TarOutput&) = delete;
    // Closes the archive as it stands; `end` ends it.
    ~TarOutput() override;

    void begin() override;
    void write(std::string_view bytes) override;
    int held() const override { return held_fd_; }
    void end(std::string_view name) override;
    void drop() noexcept override {}
    void hold_back() override;
    void let_go() override;
    void take_back() override;

    // Ends the archive after its last member and closes it; one that got no
    // member is removed (standard output gets an empty archive). Once the
    // writer is done. A RunError when the end cannot be written, or an
    // archive cut short by an interrupt cannot take it.
    void end_archive();
    // What became of the archive, for the report of a run that an error or
    // an interrupt ended, after end_archive: "the archive 'X' ends after
    // 7.cif", "... is cut short after 7.cif"; empty for a file removed.
    std::string report() const;

    std::size_t members() const { return members_; }
    bool onto_standard_output() const { return path_.empty(); }
    // Removes the archive unwritten, when it is a file: the run stopped
    // before it began.
    void discard();

private:
    int put(const void* bytes, std::size_t size) noexcept;
    static int put_to(void* output, const void* bytes, std::size_t size) noexcept;
    // Writes out what the archive gave, to the archive or to the members
    // held back; false when it stopped short.
    bool write_out() noexcept { return holding_ ? hold_out() : archive_out(); }
    bool archive_out() noexcept;
    bool hold_out() noexcept;
    void open_held_back();
    // Whether a step of the archive went: false when an interrupt cut it
    // short; else throws the failure.
    bool went(int status, std::string_view name) const;
    [[noreturn]] void fail_archive(std::string_view name) const;
    [[noreturn]] void fail_archive_end() const;
    void spill();

    const TarFunctions& tar_;
    TarWriter* writer_ = nullptr;
    std::string path_;   // as made; empty for standard output
    std::string shown_;  // the archive as reports name it: "-" for standard output
    std::string errors_name_;  // and as the report of a failed write does
    std::string spill_folder_;
    int fd_ = -1;
    bool owns_fd_ = false;
    bool may_wait_ = false;  // a pipe, a terminal, a socket: writes may wait on a reader
    std::int64_t time_;
    unsigned mode_;
    // The file being held: in memory (a memfd, reused) up to held_in_memory,
    // then in a temporary file of its own.
    int memory_fd_ = -1;
    int spill_fd_ = -1;
    int held_fd_ = -1;
    std::uint64_t held_size_ = 0;
    // The archive's bytes of the current member, written out as it ends.
    std::unique_ptr<char[]> out_;
    std::size_t out_used_ = 0;
    int out_error_ = 0;       // why the archive could not be written
    bool cut_short_ = false;  // an interrupt stopped a write that would wait
    bool ended_ = false;
    bool finished_ = false;  // its end written out
    bool removed_ = false;
    std::size_t members_ = 0;
    std::string last_whole_;  // the last member written out whole
    std::string name_;        // of the member being written out
    bool check_names_;
    std::unordered_set<std::string> names_;
    // The members held back: their bytes in a file of the temporary folder,
    // and where each ends there with its name, in a journal of the
    // temporary folder too, so that an input of any size holds bounded memory.
    bool holding_ = false;
    int back_fd_ = -1;
    std::string back_folder_;
    std::uint64_t back_size_ = 0;
    int back_error_ = 0;  // why the file of the members held back could not be written
    bool back_broken_ = false;  // a member held back was left half written
    std::unique_ptr<Journal> back_ends_;  // made by hold_back
    std::string back_record_;
};

}  // namespace cifsplit

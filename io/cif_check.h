#pragma once
// Each finished file read back by a CIF reader, as a CIF reader would take it.

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "io/cif_reader.h"
#include "io/file_check.h"

namespace cifsplit {

// The reader's module, loaded once (from the thread that reads): a RunError
// when it cannot be.
ReadCif load_cif_reader();

class CifCheck final : public FileCheck {
public:
    // Loads the reader's module, if not yet loaded. `fixed_header`: each file begins with "data_" and its number in
    // 7 columns, a form of the program's own, which is read as "data_N".
    explicit CifCheck(bool fixed_header);

    // Reads the bytes behind `fd`, not the file found again by its name,
    // which may have been replaced meanwhile. A file the reader refuses, or
    // that cannot be read back, gets a report line. The writer's thread
    // calls this; the console is the other thread's alone, which takes the
    // lines with next_report.
    void check(int fd, std::string_view shown_name) noexcept override;

    // Moves the next report line, with its line end, into `line`, when it is
    // of one of the first `files` checked; false when there is none.
    bool next_report(std::size_t files, std::string& line);
    // Whether a report could not be kept for want of memory.
    bool lost_a_report() const { return lost_a_report_.load(std::memory_order_relaxed); }

    std::size_t refused() const { return refused_.load(std::memory_order_relaxed); }

private:
    void keep_report(std::string line);

    struct Report {
        std::size_t file;  // 1 for the first file checked
        std::string line;
    };

    bool fixed_header_;
    ReadCif read_cif_ = nullptr;
    std::size_t checked_ = 0;  // the writer's alone
    std::mutex mutex_;
    std::deque<Report> reports_;  // under mutex_
    std::atomic<bool> lost_a_report_{false};
    std::atomic<std::size_t> refused_{0};
};

}  // namespace cifsplit

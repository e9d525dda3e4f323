#pragma once
// Each finished file read back by a CIF reader, as a CIF reader would take it.

#include <atomic>
#include <cstddef>
#include <cstdio>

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
    CifCheck(std::FILE* errors, bool fixed_header);

    // Reads the bytes behind `fd`, not the file found again by its name,
    // which may have been replaced meanwhile. A file the reader refuses, or
    // that cannot be read back, is reported on `errors`.
    void check(int fd, std::string_view shown_name) noexcept override;

    std::size_t refused() const { return refused_.load(std::memory_order_relaxed); }

private:
    std::FILE* errors_;
    bool fixed_header_;
    ReadCif read_cif_ = nullptr;
    std::atomic<std::size_t> refused_{0};
};

}  // namespace cifsplit

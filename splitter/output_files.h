#pragma once
// Where the blocks go: one new file per block, at most one open at a time.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace cifsplit {

class OutputFiles {
public:
    virtual ~OutputFiles() = default;

    // Creates the named file new; a name that is taken in any way ends the run.
    virtual void create(std::string_view name) = 0;
    // One line and its LF. Before the first block no file is open, and the line
    // has nowhere to go: it is discarded.
    virtual void write_line(std::string_view text) = 0;
    // Closes the current file, if one is open.
    virtual void close() = 0;
};

// Files in the working directory, written through a buffer of our own.
class DiskFiles final : public OutputFiles {
public:
    DiskFiles() = default;
    DiskFiles(const DiskFiles&) = delete;
    DiskFiles& operator=(const DiskFiles&) = delete;
    // Keeps what was written when a run ends early; errors then go unreported,
    // because the first one has been.
    ~DiskFiles() override;

    void create(std::string_view name) override;
    void write_line(std::string_view text) override;
    void close() override;

    // Closes and removes the current file: a block that could not be finished.
    // Returns its name, or an empty string when none was removed.
    std::string discard();

private:
    void flush();

    int fd_ = -1;
    std::string name_;
    std::size_t used_ = 0;
    static constexpr std::size_t buffer_size = 64 * 1024;
    std::array<char, buffer_size> buffer_;
};

}  // namespace cifsplit

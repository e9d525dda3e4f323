#pragma once
// An input as the rules read it: the byte reader's records, each noted by
// what the program knows of CIF's syntax.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "cif/syntax.h"
#include "io/record_reader.h"

namespace cifsplit {

// Instantiated in io/record_reader.cpp, where the byte reader's read is inlined.
extern template class CifLines<RecordReader>;

class LineReader final : public CifLines<RecordReader> {
public:
    // Reads through an open descriptor, which the reader does not own;
    // `name` is for error reports.
    LineReader(int fd, std::string name) : CifLines(fd, std::move(name)) {}
    // Reads a buffer in memory (tests, fuzzing), as RecordReader does.
    LineReader(std::string_view bytes, std::string name) : CifLines(bytes, std::move(name)) {}
    // Reads what `source` gives, which must outlive the reader.
    LineReader(ByteSource& source, std::string name) : CifLines(source, std::move(name)) {}

    const std::string& name() const { return records().name(); }
    std::uint64_t bytes_read() const { return records().bytes_read(); }
    // Called before each read of the next chunk from the descriptor.
    void before_each_read(std::function<void()> hook) { records().before_each_read(std::move(hook)); }
    // The input's first bytes, read before the first line (RecordReader::first_bytes).
    std::string_view first_bytes(std::size_t size) { return records().first_bytes(size); }

    static constexpr std::size_t first_read_size = RecordReader::first_read_size;
};

}  // namespace cifsplit

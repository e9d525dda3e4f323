#pragma once
// Cuts the input into 80-column records, in large chunks and without per-line
// allocation. It reads bytes only: what the records mean is cif/syntax.h's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/line.h"
#include "core/text_prefilter.h"
#include "io/byte_source.h"

namespace cifsplit {

// UTF-8's byte-order mark, which may stand before the first line.
inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

class RecordReader final {
public:
    // Reads through an open descriptor, which the reader does not own;
    // `name` is for error reports.
    RecordReader(int fd, std::string name);
    // Reads a buffer in memory (tests, fuzzing) into the chunk, in reads that
    // grow as a regular file's do; no hook of before_each_read is called and no
    // interrupt is looked for, and a byte-order mark at the start is skipped at
    // once. `bytes` must outlive the reader.
    RecordReader(std::string_view bytes, std::string name);
    // Reads what `source` gives (a compressed input's text), as a regular
    // file's reads; `source` must outlive the reader.
    RecordReader(ByteSource& source, std::string name);

    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // The next record into `line`; false at the end of the input, and at every
    // read after it. A line ends at LF, a CR just before the LF is part of the
    // line end, and a last line without LF still counts. Leading blanks before
    // a data name, "loop_" or "data_" are removed before the cut at 80 columns;
    // the rest of a longer line goes to the line's tail.
    bool read(Line& line);
    // The same for the usual record, which lies in the chunk and within 80
    // columns; false, with nothing read, for any other. Inline where the
    // records are noted (io/record_reader.cpp), and only there.
    inline bool read_in_chunk(Line& line);

    // From now on each chunk is passed over once for the line ends and the
    // places where a text of `prefilter` may begin, and each record read in
    // a chunk carries its columns of them (Line::text_starts_known). Only on
    // an x86-64 with AVX2, and not while CIFSPLIT_SCALAR_SCAN is set in the
    // environment (the tests compare both searches); elsewhere nothing
    // changes. `prefilter` must outlive the reads.
    void look_for_texts(const TextPrefilter& prefilter);

    // "unexpected end of file in '<name>'"
    [[noreturn]] void fail_at_end() const;

    const std::string& name() const { return name_; }
    std::uint64_t line_number() const { return line_number_; }
    // The bytes read from the descriptor so far.
    std::uint64_t bytes_read() const { return bytes_read_; }

    // The last line read as it stood in the input, leading blanks and all,
    // without its line end; until the next read. A line that ran across
    // chunks is kept for this only after keep_lines_as_read().
    std::string_view line_as_read() const;
    void keep_lines_as_read() { keep_as_read_ = true; }

    // Called before each read of the next chunk from the descriptor.
    void before_each_read(std::function<void()> hook) { before_read_ = std::move(hook); }

    // All that the reads so far gave, read now as the first record would read
    // it, until `size` bytes, a line end or the input's end: the input's kind
    // is told by its first bytes. A byte-order mark stays among them, unless a
    // read gave it alone. The bytes stay in the chunk for the records.
    // Before the first read().
    std::string_view first_bytes(std::size_t size);

    // A file is read first in a quarter of the chunk, then in twice as much
    // each time: a page of the chunk costs a fault when first written, and a
    // small file then fills only about half its size. A pipe or a console
    // is read a whole chunk at a time, since a packet read in part would lose
    // the rest.
    static constexpr std::size_t first_read_size = 16 * 1024;

private:
    bool refill();
    bool read_more();
    void begin_chunk(std::size_t size);
    [[gnu::noinline]] bool read_across_chunks(Line& line);
    void skip_byte_order_mark();
    // read() calls others only as its last step, so that the usual line
    // needs no register saved.
    [[gnu::noinline]] bool read_with_tail(Line& line, std::string_view tail);
    std::string_view record_to(Line& line, const char* lf, std::uint64_t starts);
    const char* next_line_end(std::uint64_t& starts) const;
    void scan_chunk();

    int fd_ = -1;
    ByteSource* source_ = nullptr;
    bool may_wait_ = false;  // not a regular file: a read may wait for input
    bool input_ended_ = false;  // a read found the end: a console is not read past it
    std::string name_;
    std::function<void()> before_read_;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    bool ended_ = false;
    bool at_start_ = true;  // no byte read yet
    std::uint64_t line_number_ = 0;
    std::uint64_t bytes_read_ = 0;
    const char* chunk_begin_ = nullptr;  // its first byte of a line
    bool keep_as_read_ = false;
    std::uint64_t across_line_ = 0;  // the number of the last line that ran across chunks
    // That line's leading blanks, and the line made of them and the rest
    // when first asked for: blanks are not copied for a line never listed.
    std::size_t across_lead_ = 0;
    mutable bool as_read_made_ = false;
    mutable std::string as_read_;
    std::string spill_;  // a line that spans chunks, gathered whole
    std::string_view memory_;  // of an input in memory, what is not yet in the chunk
    static constexpr std::size_t chunk_size = 64 * 1024;
    // The size of the next read of a file (or an input in memory): from the
    // first read on, twice the one before, up to the chunk.
    std::size_t next_read_ = first_read_size;
    // A longer line ends the run: memory stays bounded on an input without
    // line ends (CIF itself allows 2048 characters).
    static constexpr std::size_t longest_line = std::size_t{64} << 20;
    // The search for a line's end loads this many bytes at a time, and stops
    // at an LF kept just past the chunk's bytes: the room after the chunk
    // takes that LF and the last load.
    static constexpr std::size_t load_size = 16;
    // The pass over a chunk (look_for_texts) loads 32 bytes at a time, from
    // up to two bytes after each place, over the chunk's bytes and the LF
    // after them; the room after those is cleared first.
    static constexpr std::size_t scan_room = 128;
    alignas(32) std::array<char, chunk_size + scan_room> chunk_;
    const TextPrefilter* prefilter_ = nullptr;
    // Of that pass, a bit for each byte of the chunk (bit i of word w for
    // byte 64w + i): an LF there; a text may begin there. Two words more,
    // cleared, for a record's look at the 80 bits from its first byte.
    static constexpr std::size_t scan_words = (chunk_size + 1 + 63) / 64 + 2;
    std::array<std::uint64_t, scan_words> line_ends_;
    std::array<std::uint64_t, scan_words> text_starts_;
};

}  // namespace cifsplit

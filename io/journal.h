#pragma once
// What an input's files make known, held until the input has ended.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace cifsplit {

// A sequence of records, each a stream's tag and bytes, kept in memory up to
// `memory_size` and past it in an unnamed temporary file of the output
// folder, made when first needed: an input of any size holds bounded memory.
// Played back in the order added, or dropped. Throws RunError naming the
// journal when its file cannot be made, written or read.
class Journal {
public:
    static constexpr std::size_t memory_size = std::size_t{1} << 20;

    // `folder`: a descriptor of the folder the temporary file goes in, or
    // `temporary_folder` for $TMPDIR, else /tmp; `shown_folder` ("" or
    // "DIR/") names it in reports (for the temporary folder, its name).
    static constexpr int temporary_folder = -1;
    Journal(int folder, std::string shown_folder);
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    ~Journal();

    void add(std::uint8_t stream, std::string_view bytes);
    // Gives each record to `sink`, in order, a long one in pieces, then
    // forgets them all; `sink` is called as sink(stream, bytes).
    template <typename Sink>
    void play(Sink&& sink)
    {
        play_records(+[](void* context, std::uint8_t stream, std::string_view bytes) {
            (*static_cast<Sink*>(context))(stream, bytes);
        }, &sink);
    }
    // Forgets the records.
    void drop();
    bool empty() const { return used_ == 0 && spilled_ == 0; }
    // Whether records went to the temporary file.
    bool spilled() const { return spilled_ != 0; }

private:
    using Sink = void (*)(void*, std::uint8_t, std::string_view);
    void play_records(Sink sink, void* context);
    void spill(std::string_view bytes);
    void spill_memory();
    void open_file();
    std::string shown() const;

    int folder_;
    std::string shown_folder_;
    std::unique_ptr<char[]> memory_;
    std::size_t used_ = 0;
    int fd_ = -1;
    std::uint64_t spilled_ = 0;  // bytes in the file
};

}  // namespace cifsplit

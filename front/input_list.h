#pragma once
// Inputs named in a list (--files-from, --files0-from), for folders too large
// for a command line.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cifsplit {

struct InputList {
    std::string path;  // "-" for standard input
    char separator;    // '\n', or '\0' as find -print0 writes
};

// The option that names a list of this separator.
constexpr const char* list_option(char separator) { return separator == '\0' ? "--files0-from" : "--files-from"; }

// The names of a run's inputs, packed: each ended by a NUL in one buffer,
// and where each begins. 100,000 paths cost their bytes and 4 more each.
class InputNames {
public:
    InputNames() = default;
    InputNames(std::initializer_list<std::string_view> names)
    {
        for (const std::string_view name : names)
            add(name);
    }

    void add(std::string_view name)
    {
        make_room(name.size() + 1);
        starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
        bytes_.append(name);
        bytes_.push_back('\0');
    }
    // Names already packed, `count` of them, each ended by a NUL. The first
    // names of a run take the buffer as it is: a long list is held once.
    void add_packed(std::string&& packed, std::size_t count);

    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    // Ended by a NUL, for the system's calls.
    const char* path(std::size_t i) const { return bytes_.data() + starts_[i]; }
    std::string_view operator[](std::size_t i) const
    {
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size();
        return {bytes_.data() + starts_[i], end - starts_[i] - 1};
    }

    // The check before the run found the input a regular file: its turn
    // needs no second look to tell that its open cannot wait.
    void note_regular(std::size_t i)
    {
        regular_.resize(starts_.size());
        regular_[i] = true;
    }
    bool noted_regular(std::size_t i) const { return i < regular_.size() && regular_[i]; }
    // With -k, the check before the run found the input unreadable: it
    // fails at its turn for that, even if a file of its name has appeared
    // since (one the run itself made). Its report, or empty.
    void note_failed(std::size_t i, std::string report) { failed_.emplace_back(i, std::move(report)); }
    std::string_view noted_failure(std::size_t i) const
    {
        // Noted in the inputs' order: a search, not a walk, for each input.
        const auto found = std::lower_bound(failed_.begin(), failed_.end(), i,
                                            [](const auto& noted, std::size_t input) { return noted.first < input; });
        return found != failed_.end() && found->first == i ? std::string_view(found->second) : std::string_view();
    }

private:
    // Throws RunError past what 32-bit starts can tell: 4 GiB of names.
    void make_room(std::size_t more) const;

    std::string bytes_;
    std::vector<std::uint32_t> starts_;
    std::vector<bool> regular_;  // a bit an input, once one is noted
    std::vector<std::pair<std::size_t, std::string>> failed_;  // few: those the check found unreadable
};

// A list holds at most this many bytes: a list of a million paths of 60
// bytes each fits.
inline constexpr std::size_t largest_input_list = std::size_t{64} << 20;

// The paths of the list, in its order, added to `names`. Of a list of lines,
// a CR before the LF is dropped, empty lines are skipped, and a NUL is an
// error; in a NUL-separated list an empty entry is an error. Both name the
// entry's place. A path "-" is a file of that name, not standard input: it is
// added as "./-". Throws RunError.
void read_input_list(const InputList& list, InputNames& names);

}  // namespace cifsplit

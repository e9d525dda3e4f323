#include "io/cif_check.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "chain/block_name.h"
#include "io/errors.h"
#include "io/module.h"

namespace cifsplit {

namespace {

// "data_" and a number in 7 columns as blanks, then "data_N": the same line
// to a CIF reader, and the same columns, so its reports count them right.
void move_blanks_in_front(char* bytes, std::size_t size)
{
    constexpr std::size_t header_size = block_keyword.size() + number_field_width;
    if (size < header_size || !stands_at(bytes, block_keyword))
        return;
    std::size_t blanks = 0;
    while (blanks < number_field_width && bytes[block_keyword.size() + blanks] == ' ')
        ++blanks;
    std::memmove(bytes + blanks, bytes, block_keyword.size());
    std::memset(bytes, ' ', blanks);
}

}  // namespace

ReadCif load_cif_reader()
{
    static ReadCif loaded = nullptr;
    if (!loaded)
        loaded = reinterpret_cast<ReadCif>(
            load_module_function(cif_reader_file, cif_reader_function, "the CIF reader of --check"));
    return loaded;
}

CifCheck::CifCheck(bool fixed_header) : fixed_header_(fixed_header), read_cif_(load_cif_reader()) {}

void CifCheck::keep_report(std::string line)
{
    refused_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    reports_.push_back({checked_, std::move(line)});
}

bool CifCheck::next_report(std::size_t files, std::string& line)
{
    std::lock_guard lock(mutex_);
    if (reports_.empty() || reports_.front().file > files)
        return false;
    line = std::move(reports_.front().line);
    reports_.pop_front();
    return true;
}

void CifCheck::check(int fd, std::string_view file_name) noexcept
try {
    ++checked_;
    const std::string name(file_name);
    struct stat file {};
    void* mapped = MAP_FAILED;
    if (::fstat(fd, &file) == 0 && file.st_size > 0)
        // Private: the header's blanks are moved in this copy alone.
        mapped = ::mmap(nullptr, static_cast<std::size_t>(file.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
        const int err = file.st_size == 0 ? ENODATA : errno;
        keep_report(std::string("cifsplit: ") + io_error("read back", name, err).what() + "\n");
        return;
    }
    const auto size = static_cast<std::size_t>(file.st_size);
    char* bytes = static_cast<char*>(mapped);
    if (fixed_header_)
        move_blanks_in_front(bytes, size);
    char message[1024];
    const CifReading reading = read_cif_(bytes, size, name.c_str(), message, sizeof message);
    ::munmap(mapped, size);
    if (reading == CifReading::out_of_memory)
        keep_report("cifsplit: cannot read back '" + shown_name(file_name) + "': out of memory\n");
    else if (reading == CifReading::refused)
        // The reader's message may quote the file's own bytes.
        keep_report("cifsplit: " + shown_name(file_name) + " is not valid CIF: " + shown_name(message) + "\n");
} catch (const std::bad_alloc&) {
    // Not read back, or not told: the run ends for want of memory.
    lost_a_report_.store(true, std::memory_order_relaxed);
}

}  // namespace cifsplit

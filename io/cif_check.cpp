#include "io/cif_check.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>

#include <gemmi/cif.hpp>

#include "chain/block_name.h"
#include "io/errors.h"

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

void CifCheck::check(int fd, std::string_view shown_name) noexcept
try {
    const std::string name(shown_name);
    struct stat file {};
    void* mapped = MAP_FAILED;
    if (::fstat(fd, &file) == 0 && file.st_size > 0)
        // Private: the header's blanks are moved in this copy alone.
        mapped = ::mmap(nullptr, static_cast<std::size_t>(file.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
        refused_.fetch_add(1, std::memory_order_relaxed);
        report(errors_, io_error("read back", name, file.st_size == 0 ? ENODATA : errno).what());
        return;
    }
    const auto size = static_cast<std::size_t>(file.st_size);
    char* bytes = static_cast<char*>(mapped);
    if (fixed_header_)
        move_blanks_in_front(bytes, size);
    try {
        gemmi::cif::read_memory(bytes, size, name.c_str());
    } catch (const std::exception& error) {
        refused_.fetch_add(1, std::memory_order_relaxed);
        report(errors_, name + " is not valid CIF: " + error.what());
    }
    ::munmap(mapped, size);
} catch (const std::bad_alloc&) {
    refused_.fetch_add(1, std::memory_order_relaxed);  // not read back: not taken as read
}

}  // namespace cifsplit

// The module that --check loads: gemmi's CIF reader over one file in memory.
// Its C++ runtime is its own business: nothing but the C function below
// crosses into the program, and no exception leaves it.

#include "io/cif_reader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <type_traits>

#include <gemmi/cif.hpp>

namespace {

void copy_message(const char* text, char* message, std::size_t message_size)
{
    if (message_size == 0)
        return;
    const std::size_t n = std::min(std::strlen(text), message_size - 1);
    std::memcpy(message, text, n);
    message[n] = '\0';
}

}  // namespace

extern "C" [[gnu::visibility("default")]] cifsplit::CifReading
cifsplit_read_cif(const char* bytes, std::size_t size, const char* name, char* message, std::size_t message_size) noexcept
{
    using cifsplit::CifReading;
    try {
        gemmi::cif::read_memory(bytes, size, name);
        return CifReading::read;
    } catch (const std::bad_alloc&) {
        return CifReading::out_of_memory;
    } catch (const std::exception& error) {
        copy_message(error.what(), message, message_size);
        return CifReading::refused;
    } catch (...) {
        copy_message("the reader failed", message, message_size);
        return CifReading::refused;
    }
}

// The declaration the program looks the function up by.
static_assert(std::is_same_v<decltype(&cifsplit_read_cif), cifsplit::ReadCif>);

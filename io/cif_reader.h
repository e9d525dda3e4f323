#pragma once
// The CIF reader behind --check, in a module of its own that is loaded only
// when a run asks for it: linked into the program, its grammar and the parts
// of the C++ runtime it needs would cost every run's start-up.

#include <cstddef>

namespace cifsplit {

// What the reader made of a file.
enum class CifReading : int {
    read = 0,           // valid CIF
    refused = 1,        // not valid CIF: the message says why
    out_of_memory = 2,  // not read to the end
};

// The module's one function, found by this name. `name` goes into the
// reader's messages; `message` gets the reason of a refusal, cut to
// `message_size` - 1 bytes and ended by a NUL. Throws nothing.
inline constexpr const char* cif_reader_function = "cifsplit_read_cif";
using ReadCif = CifReading (*)(const char* bytes, std::size_t size, const char* name, char* message,
                               std::size_t message_size) noexcept;

// The module's file name, looked for beside the program (a build folder) and
// then where it is installed, CIFSPLIT_CIF_READER_DIR from the program's folder.
inline constexpr const char* cif_reader_file = "cifsplit-check.so";

}  // namespace cifsplit

#pragma once
// Bytes that come to the record reader from somewhere other than a
// descriptor's reads: the text of a compressed input or an archive's member.

#include <cstddef>

namespace cifsplit {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes into `into`: their count, 0 at the end. Throws as
    // a read of the input would: RunError, Interrupted.
    virtual std::size_t read(char* into, std::size_t size) = 0;
};

}  // namespace cifsplit

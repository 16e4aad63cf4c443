#pragma once
// The CRC-32 of ZIP entries (the one zlib computes), in one place so that the
// implementation behind it can change without its callers.

#include <cstddef>
#include <cstdint>

namespace recover {

// Continues crc over size bytes at data; a CRC starts from 0.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

// The CRC of two pieces in a row from each one's CRC and the second's length.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength);

}  // namespace recover

#pragma once
// Whether a method's compressed stream can begin at a given byte: the
// opening each format writes (bzip2's header and first block or end magic,
// xz's stream header with its CRC-32'd flags, a zstd frame or a skippable
// frame, the ZIP LZMA header with sane properties), checked structurally so
// that a search over many starts decodes only at the few that pass.

#include <cstddef>
#include <cstdint>

namespace recover {

// The most bytes OpensStream looks at.
constexpr std::size_t kLongestStreamOpening = 12;

// Whether methods of this kind have an opening OpensStream knows.
bool HasKnownOpening(std::uint16_t method);

// Whether data[0, size) opens a stream of method; false for methods without
// a known opening and when size is too short to tell.
bool OpensStream(std::uint16_t method, const std::uint8_t* data, std::size_t size);

}  // namespace recover

#include "recover/WholeInflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "recover/Crc32.h"

namespace recover {
namespace {

// The most either declared size may be. Both buffers are kept per thread for
// the next entry, so this bounds the memory the fast way holds (a 32-bit
// process); entries larger than this gain little over streaming anyway.
constexpr std::uint64_t kWholeInflateLimit = 4 * 1024 * 1024;

struct FreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* ThreadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(
      libdeflate_alloc_decompressor());
  return decompressor.get();
}

// At least one byte, so that data() is a pointer libdeflate may take for an
// empty output.
std::uint8_t* ThreadBuffer(int which, std::size_t size) {
  thread_local std::vector<std::uint8_t> buffers[2];
  if (buffers[which].size() < std::max<std::size_t>(size, 1)) {
    buffers[which].resize(std::max<std::size_t>(size, 1));
  }
  return buffers[which].data();
}

bool Eligible(std::uint64_t dataOffset, std::uint64_t end, std::uint64_t outputLimit,
              const StreamControl& control) {
  if (!control.declaredCrc || control.declaredInput == 0) return false;
  if (control.declaredInput > kWholeInflateLimit) return false;
  if (control.declaredOutput > kWholeInflateLimit || control.declaredOutput > outputLimit) {
    return false;
  }
  if (control.running && control.running->load() == 0) return false;
  return end > dataOffset;
}

}  // namespace

std::optional<StreamResult> InflateWhole(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                                         std::uint64_t outputLimit, const DataSink& sink,
                                         const StreamControl& control, std::uint64_t* counted) {
  *counted = 0;
  const std::uint64_t end = std::min(file.Length(), control.sourceEnd);
  if (!Eligible(dataOffset, end, outputLimit, control)) return std::nullopt;
  libdeflate_decompressor* const decompressor = ThreadDecompressor();
  if (decompressor == nullptr) return std::nullopt;

  const auto inputSize =
      static_cast<std::size_t>(std::min(control.declaredInput, end - dataOffset));
  const auto outputSize = static_cast<std::size_t>(control.declaredOutput);
  std::uint8_t* const input = ThreadBuffer(0, inputSize);
  std::uint8_t* const output = ThreadBuffer(1, outputSize);
  const std::size_t got = file.ReadAt(dataOffset, input, inputSize);
  // The read is the progress a stop is asked at, as between a stream's blocks.
  if (control.onBytesRead) {
    control.onBytesRead(got);
    *counted = got;
  }
  if (control.running && control.running->load() == 0) return std::nullopt;
  std::size_t consumed = 0;
  std::size_t produced = 0;
  if (libdeflate_deflate_decompress_ex(decompressor, input, got, output, outputSize, &consumed,
                                       &produced) != LIBDEFLATE_SUCCESS) {
    return std::nullopt;
  }
  // Where zlib and libdeflate differ, it is in streams zlib refuses (libdeflate
  // accepts a few incomplete codes); the declared CRC-32 keeps those on the
  // streaming path, so only data the CRC-32 vouches for comes out this way.
  const std::uint32_t crc = Crc32(0, output, produced);
  if (crc != *control.declaredCrc) return std::nullopt;

  StreamResult result;
  result.end = StreamEnd::kComplete;
  result.compressedRead = consumed;
  result.produced = produced;
  result.crc = crc;
  if (sink && produced > 0) sink(output, produced);
  return result;
}

}  // namespace recover

#include "recover/XzProvenPrefix.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "recover/LzmaStream.h"

namespace recover {
namespace {

constexpr std::size_t kChunk = 256 * 1024;
// A block header's first byte: zero stands for the index, which follows
// the last block.
constexpr std::uint8_t kIndexIndicator = 0x00;

struct CheckedBlock {
  std::uint64_t output = 0;  // bytes it decodes to
  std::uint64_t length = 0;  // header, data, padding and check
};

// The filters a block header names, with the options liblzma allocated for them.
class BlockFilters {
 public:
  BlockFilters() { filters_[0].id = LZMA_VLI_UNKNOWN; }
  ~BlockFilters() { lzma_filters_free(filters_, nullptr); }
  BlockFilters(const BlockFilters&) = delete;
  BlockFilters& operator=(const BlockFilters&) = delete;
  lzma_filter* get() { return filters_; }

 private:
  lzma_filter filters_[LZMA_FILTERS_MAX + 1] = {};
};

// Decodes the block whose header starts at offset, its output dropped;
// nothing where it is not a block or does not end with its check matched.
std::optional<CheckedBlock> DecodeBlock(platform::ReadOnlyFile& file, std::uint64_t offset,
                                        std::uint64_t end, lzma_check check,
                                        const StreamControl& control, std::vector<std::uint8_t>& in,
                                        std::vector<std::uint8_t>& out) {
  std::uint8_t header[LZMA_BLOCK_HEADER_SIZE_MAX];
  if (offset >= end || file.ReadAt(offset, header, 1) != 1 || header[0] == kIndexIndicator) {
    return std::nullopt;
  }
  lzma_block block{};
  block.version = 1;
  block.check = check;
  block.header_size = lzma_block_header_size_decode(header[0]);
  if (end - offset < block.header_size ||
      file.ReadAt(offset + 1, header + 1, block.header_size - 1) != block.header_size - 1) {
    return std::nullopt;
  }
  BlockFilters filters;
  block.filters = filters.get();
  if (lzma_block_header_decode(&block, nullptr, header) != LZMA_OK) return std::nullopt;
  // The same bound as the decoder that wrote the output: a dictionary it
  // refused is not allocated here either.
  if (lzma_raw_decoder_memusage(filters.get()) > kLzmaMemoryLimit) return std::nullopt;
  LzmaStream stream;
  if (lzma_block_decoder(stream.get(), &block) != LZMA_OK) return std::nullopt;
  std::uint64_t at = offset + block.header_size;
  std::string detail;
  for (;;) {
    if (control.running && control.running->load() == 0) return std::nullopt;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - at));
    const std::size_t got = want == 0 ? 0 : file.ReadAt(at, in.data(), want);
    at += got;
    std::size_t fed = 0;
    for (;;) {
      std::size_t consumed = 0;
      std::size_t produced = 0;
      const DecodeStatus status = stream.Run(in.data() + fed, got - fed, out.data(), out.size(),
                                             consumed, produced, detail);
      fed += consumed;
      if (status == DecodeStatus::kEnd) {
        return CheckedBlock{stream.get()->total_out, block.header_size + stream.get()->total_in};
      }
      if (status == DecodeStatus::kCorrupt) return std::nullopt;
      if (consumed == 0 && produced == 0) break;
    }
    // All that may be read was, and the block did not end: it is cut short.
    if (got == 0) return std::nullopt;
  }
}

}  // namespace

std::uint64_t XzProvenPrefix(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                             std::uint64_t most, const StreamControl& control) {
  const std::uint64_t end = std::min(file.Length(), control.sourceEnd);
  std::uint8_t opening[LZMA_STREAM_HEADER_SIZE];
  if (dataOffset >= end || end - dataOffset < sizeof opening ||
      file.ReadAt(dataOffset, opening, sizeof opening) != sizeof opening) {
    return 0;
  }
  lzma_stream_flags flags{};
  if (lzma_stream_header_decode(&flags, opening) != LZMA_OK) return 0;
  // A block without a check could not have failed one.
  if (flags.check == LZMA_CHECK_NONE || !lzma_check_is_supported(flags.check)) return 0;
  std::vector<std::uint8_t> in(kChunk);
  std::vector<std::uint8_t> out(kChunk);
  std::uint64_t proven = 0;
  std::uint64_t offset = dataOffset + sizeof opening;
  while (proven < most) {
    const std::optional<CheckedBlock> block =
        DecodeBlock(file, offset, end, flags.check, control, in, out);
    if (!block) break;
    proven += block->output;
    offset += block->length;
  }
  return std::min(proven, most);
}

}  // namespace recover

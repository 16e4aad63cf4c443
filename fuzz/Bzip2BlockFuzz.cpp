// Feeds arbitrary bits to our own bzip2 block decoder as the body of a block
// after its magic. The first byte picks the header's block size digit, the
// second how many bits before the input's end the block must end; the rest
// follows the magic. The decoder must refuse or give exactly what libbz2
// gives for the same block: a block it takes is one libbz2 takes too.

#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzFile.h"
#include "recover/Bzip2BlockDecode.h"
#include "recover/Bzip2Blocks.h"

namespace {

constexpr std::size_t kOutputLimit = 1 << 20;
constexpr std::size_t kMagicBytes = recover::kBzip2MagicBits / 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto digit = static_cast<std::uint8_t>('1' + data[0] % 9);
  const int dropped = data[1] % 8;
  std::vector<std::uint8_t> block;
  for (std::size_t i = 0; i < kMagicBytes; ++i) {
    block.push_back(
        static_cast<std::uint8_t>(recover::kBzip2BlockMagic >> (8 * (kMagicBytes - 1 - i))));
  }
  block.insert(block.end(), data + 2, data + size);
  const std::uint64_t toBit = block.size() * 8 - static_cast<std::uint64_t>(dropped);
  static recover::Bzip2BlockDecode decoder;
  std::vector<std::uint8_t> ours;
  if (!decoder.Decode(block.data(), block.size(), 0, toBit, digit, kOutputLimit, ours)) return 0;
  fuzz::Check(ours.size() <= kOutputLimit, "more output than the limit");

  std::vector<std::uint8_t> stream = recover::Bzip2OneBlockStream(block.data(), digit, 0, toBit);
  std::vector<std::uint8_t> theirs(kOutputLimit + 1);
  auto produced = static_cast<unsigned int>(theirs.size());
  const int status = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(theirs.data()), &produced,
                                                reinterpret_cast<char*>(stream.data()),
                                                static_cast<unsigned int>(stream.size()), 0, 0);
  fuzz::Check(status == BZ_OK, "a block libbz2 refuses was taken");
  theirs.resize(produced);
  fuzz::Check(ours == theirs, "other bytes than libbz2 gives");
  return 0;
}

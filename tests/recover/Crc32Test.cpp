// The CRC-32 of two pieces in a row, from each one's CRC-32 and the second's
// length, is the CRC-32 of both read at once.

#include <gtest/gtest.h>

#include "RecoverFixtures.h"
#include "recover/Crc32.h"

namespace {

TEST(Crc32, CombinedPiecesGiveTheCrcOfTheirWhole) {
  const Bytes data = NoiseBytes(3 * 1024 * 1024 + 17, 9);
  // Split points: empty pieces on either side, odd lengths, and lengths
  // that set many bits.
  const std::size_t splits[] = {0,          1, 3, 4095, 65536, 1024 * 1024 + 7, data.size() - 1,
                                data.size()};
  const std::uint32_t whole = recover::Crc32(0, data.data(), data.size());
  for (const std::size_t split : splits) {
    SCOPED_TRACE(split);
    const std::uint32_t first = recover::Crc32(0, data.data(), split);
    const std::uint32_t second = recover::Crc32(0, data.data() + split, data.size() - split);
    EXPECT_EQ(recover::Crc32Combine(first, second, data.size() - split), whole);
  }
}

}  // namespace

// The search for where a signature may start, against a byte-by-byte look,
// on every length and position around the widths it compares at once.

#include <gtest/gtest.h>

#include <vector>

#include "scan/SignatureStart.h"

namespace {

std::size_t Literal(const std::vector<unsigned char>& bytes, std::size_t windows) {
  for (std::size_t at = 0; at < windows; ++at) {
    if (bytes[at] == 0x50 && bytes[at + 1] == 0x4B) return at;
  }
  return windows;
}

TEST(SignatureStart, FindsTheFirstPairAtEveryPosition) {
  // Backgrounds of lone first bytes, of lone second bytes and of neither; the
  // pair at each position, its second byte possibly the one past the last
  // position searched.
  for (unsigned char background : {0x50, 0x4B, 0x00}) {
    for (std::size_t windows = 0; windows <= 70; ++windows) {
      for (std::size_t pair = 0; pair <= windows + 1; ++pair) {
        std::vector<unsigned char> bytes(windows + 2, background);
        if (pair + 1 < bytes.size()) {
          bytes[pair] = 0x50;
          bytes[pair + 1] = 0x4B;
        }
        const std::vector<unsigned char> searched(bytes.begin(), bytes.end() - 1);
        ASSERT_EQ(FindSignatureStart(searched.data(), windows), Literal(bytes, windows))
            << "background " << int{background} << ", " << windows << " positions, pair at "
            << pair;
      }
    }
  }
}

TEST(SignatureStart, IgnoresFirstBytesWithoutTheirPartner) {
  const std::vector<unsigned char> bytes = {0x50, 0x50, 0x4C, 0x50, 0x00, 0x4B, 0x50, 0x4B, 0x03};
  EXPECT_EQ(FindSignatureStart(bytes.data(), bytes.size() - 1), 6u);
  EXPECT_EQ(FindSignatureStart(bytes.data(), 6), 6u);
}

}  // namespace

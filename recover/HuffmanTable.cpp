#include "recover/HuffmanTable.h"

#include <cstring>

namespace recover {

bool HuffmanTable::Build(const std::uint8_t* lengths, int count, bool mayBeIncomplete) {
  std::memset(count_, 0, sizeof count_);
  for (int s = 0; s < count; ++s) ++count_[lengths[s]];
  int left = 1;
  int longest = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len) {
    left = (left << 1) - count_[len];
    if (left < 0) return false;
    if (count_[len] != 0) longest = len;
  }
  // zlib accepts unused codes only in a code of one one-bit symbol, or (for
  // distances) of none.
  if (left > 0 && !(mayBeIncomplete && longest <= 1)) return false;

  std::uint16_t offsets[kMaxCodeLength + 2];
  offsets[1] = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len) {
    offsets[len + 1] = static_cast<std::uint16_t>(offsets[len] + count_[len]);
  }
  for (int s = 0; s < count; ++s) {
    if (lengths[s] != 0) symbol_[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
  }

  std::memset(fast_, 0, sizeof fast_);
  unsigned code = 0;
  int index = 0;
  for (int len = 1; len <= kFastBits; ++len) {
    for (int k = 0; k < count_[len]; ++k, ++code, ++index) {
      unsigned reversed = 0;
      for (int b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
      const auto entry = static_cast<std::uint16_t>(symbol_[index] << 4 | len);
      for (unsigned fill = reversed; fill < kFastSize; fill += 1u << len) fast_[fill] = entry;
    }
    code <<= 1;
  }
  return true;
}

int HuffmanTable::DecodeSlowly(std::uint32_t bits, int* length) const {
  int code = 0;
  int first = 0;
  int index = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len) {
    code |= static_cast<int>(bits & 1u);
    bits >>= 1;
    const int n = count_[len];
    if (code - n < first) {
      *length = len;
      return symbol_[index + (code - first)];
    }
    index += n;
    first = (first + n) << 1;
    code <<= 1;
  }
  return -1;
}

}  // namespace recover

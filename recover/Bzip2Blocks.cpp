#include "recover/Bzip2Blocks.h"

namespace recover {
namespace {

// Appends bits most significant first, as bzip2 writes them.
class BitAppender {
 public:
  explicit BitAppender(std::vector<std::uint8_t>& out) : out_(out) {}

  void Put(std::uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) {
      if (used_ == 0) out_.push_back(0);
      out_.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (7 - used_));
      used_ = (used_ + 1) % 8;
    }
  }

  // Copies data's bits [from, to), a byte at a time where it can.
  void Copy(const std::uint8_t* data, std::uint64_t from, std::uint64_t to) {
    while (from < to && used_ != 0) Put(BitsAt(data, from++, 1), 1);
    while (to - from >= 8) {
      out_.push_back(static_cast<std::uint8_t>(BitsAt(data, from, 8)));
      from += 8;
    }
    if (from < to)
      Put(BitsAt(data, from, static_cast<int>(to - from)), static_cast<int>(to - from));
  }

 private:
  std::vector<std::uint8_t>& out_;
  int used_ = 0;  // bits of the last byte taken
};

// The values a magic's first two whole bytes can have, for each of the 8
// bit offsets it can start at within a byte: a quick test, which nearly
// every position fails, before the full one.
std::vector<bool> FirstWholeBytes() {
  std::vector<bool> table(1u << 16);
  for (const std::uint64_t magic : {kBzip2BlockMagic, kBzip2EndMagic}) {
    for (int skipped = 0; skipped < 8; ++skipped) {
      table[(magic >> (kBzip2MagicBits - 16 - skipped)) & 0xFFFF] = true;
    }
  }
  return table;
}

}  // namespace

bool IsBzip2Header(const std::uint8_t* data, std::size_t size) {
  return size >= kBzip2HeaderSize && data[0] == 'B' && data[1] == 'Z' && data[2] == 'h' &&
         data[3] >= '1' && data[3] <= '9';
}

std::uint64_t BitsAt(const std::uint8_t* data, std::uint64_t bit, int size) {
  const std::uint8_t* at = data + bit / 8;
  const int skip = static_cast<int>(bit % 8);
  const int bytes = (skip + size + 7) / 8;
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | at[i];
  value >>= bytes * 8 - skip - size;
  return value & ((std::uint64_t{1} << size) - 1);
}

std::vector<std::uint64_t> Bzip2MagicsFrom(const std::uint8_t* data, std::size_t size,
                                           std::uint64_t fromBit) {
  static const std::vector<bool> quick = FirstWholeBytes();
  std::vector<std::uint64_t> found;
  const std::uint64_t totalBits = std::uint64_t{size} * 8;
  // A magic starting at bit b has its first whole byte at (b + 7) / 8, and
  // at least five whole bytes.
  for (std::uint64_t whole = (fromBit + 7) / 8; whole + 1 < size; ++whole) {
    if (!quick[static_cast<std::size_t>(data[whole]) << 8 | data[whole + 1]]) continue;
    for (int skipped = 7; skipped >= 0; --skipped) {
      const std::uint64_t start = whole * 8 - static_cast<std::uint64_t>(skipped);
      if (start < fromBit || (skipped > 0 && whole == 0)) continue;
      if (start + kBzip2MagicBits > totalBits) break;
      const std::uint64_t bits = BitsAt(data, start, kBzip2MagicBits);
      if (bits == kBzip2BlockMagic || bits == kBzip2EndMagic) found.push_back(start);
    }
  }
  return found;
}

std::vector<std::uint8_t> Bzip2OneBlockStream(const std::uint8_t* data, std::uint8_t sizeDigit,
                                              std::uint64_t fromBit, std::uint64_t toBit) {
  std::vector<std::uint8_t> out = {'B', 'Z', 'h', sizeDigit};
  out.reserve(kBzip2HeaderSize + (toBit - fromBit) / 8 + 16);
  BitAppender bits(out);
  bits.Copy(data, fromBit, toBit);
  bits.Put(kBzip2EndMagic, kBzip2MagicBits);
  bits.Put(BitsAt(data, fromBit + kBzip2MagicBits, kBzip2CrcBits), kBzip2CrcBits);
  return out;
}

}  // namespace recover

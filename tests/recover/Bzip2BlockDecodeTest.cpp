// Our own bzip2 block decoder against libbz2, block by block: the same
// bytes for every block it takes, and a refusal (never other bytes) for a
// block that is not whole, which the on-cores path then hands to libbz2.

#include <bzlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <filesystem>
#include <string>
#include <vector>

#include "RecoverFixtures.h"
#include "recover/Bzip2BlockDecode.h"
#include "recover/Bzip2Blocks.h"
#include "recover/Recovery.h"
#include "zip/ZipFormat.h"

namespace {

constexpr std::size_t kOutputLimit = 64 * 1024 * 1024;
// libbz2 reads, and ignores, selectors past the 18,002 it keeps; ours refuses
// a block that claims more than the 18,001 its largest block can use.
constexpr std::uint32_t kManySelectors = 18100;
constexpr int kSelectorCountBits = 15;

Bytes Bzip2(const Bytes& plain, int level) {
  Bytes packed(plain.size() + plain.size() / 100 + 600);
  auto size = static_cast<unsigned int>(packed.size());
  EXPECT_EQ(
      BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &size,
                               reinterpret_cast<char*>(const_cast<std::uint8_t*>(plain.data())),
                               static_cast<unsigned int>(plain.size()), level, 0, 0),
      BZ_OK);
  packed.resize(size);
  return packed;
}

// What libbz2 gives for the block [from, to) wrapped as a stream of its own,
// or nothing when it refuses the block.
bool Libbz2Block(const Bytes& packed, std::uint64_t from, std::uint64_t to, Bytes& out) {
  Bytes stream = recover::Bzip2OneBlockStream(packed.data(), packed[3], from, to);
  out.assign(kOutputLimit, 0);
  auto size = static_cast<unsigned int>(out.size());
  const int status = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &size,
                                                reinterpret_cast<char*>(stream.data()),
                                                static_cast<unsigned int>(stream.size()), 0, 0);
  out.resize(size);
  return status == BZ_OK;
}

// Bit offsets of the stream's block magics, and the end magic last.
std::vector<std::uint64_t> Magics(const Bytes& packed) {
  return recover::Bzip2MagicsFrom(packed.data(), packed.size(), recover::kBzip2HeaderSize * 8);
}

Bytes Runs() {
  Bytes data;
  // Runs of 1 to 600 of one byte: short ones, exactly four (a zero count),
  // the longest one count covers (259) and longer.
  for (std::size_t length = 1; length <= 600; length += length < 10 ? 1 : 37) {
    data.insert(data.end(), length, static_cast<std::uint8_t>('a' + length % 26));
  }
  data.insert(data.end(), 2'000'000, 'x');
  data.insert(data.end(), {'y', 'y', 'y', 'y'});  // the block's last bytes a run of four
  return data;
}

Bytes EveryByte() {
  Bytes data;
  for (int round = 0; round < 300; ++round) {
    for (int b = 0; b < 256; ++b) data.push_back(static_cast<std::uint8_t>(b * 7 + round));
  }
  return data;
}

struct Stream {
  const char* what;
  Bytes plain;
  int level;
};

TEST(Bzip2BlockDecode, SameBytesAsLibbz2BlockByBlock) {
  const Stream streams[] = {
      {"text, level 9 (900k blocks)", Text(1'900'000, 18), 9},
      {"text, level 1 (100k blocks)", Text(450'000, 7), 1},
      {"random bytes, level 9", NoiseBytes(1'000'000, 3), 9},
      {"runs of one byte", Runs(), 9},
      {"every byte value", EveryByte(), 1},
      {"one byte value", Bytes(1000, 'q'), 9},
      {"one byte", Bytes(1, 'q'), 9},
  };
  recover::Bzip2BlockDecode decoder;  // one for all: kept buffers must not leak into the next
  for (const Stream& stream : streams) {
    SCOPED_TRACE(stream.what);
    const Bytes packed = Bzip2(stream.plain, stream.level);
    const std::vector<std::uint64_t> magics = Magics(packed);
    ASSERT_GE(magics.size(), 2u);
    Bytes all;
    for (std::size_t i = 0; i + 1 < magics.size(); ++i) {
      Bytes ours;
      Bytes theirs;
      ASSERT_TRUE(Libbz2Block(packed, magics[i], magics[i + 1], theirs));
      ASSERT_TRUE(decoder.Decode(packed.data(), packed.size(), magics[i], magics[i + 1], packed[3],
                                 kOutputLimit, ours))
          << "block " << i;
      ASSERT_TRUE(ours == theirs) << "block " << i;
      all.insert(all.end(), ours.begin(), ours.end());
    }
    EXPECT_TRUE(all == stream.plain);
  }
}

enum class Harm { kCodedByte, kStoredCrc, kRandomised, kEndsEarly, kEndsLate, kLimit, kDigit };

struct Refusal {
  const char* what;
  Harm harm;
};

TEST(Bzip2BlockDecode, RefusesWhatIsNotWhole) {
  const Bytes plain = Text(300'000, 5);
  const Bytes packed = Bzip2(plain, 9);
  const std::vector<std::uint64_t> magics = Magics(packed);
  ASSERT_EQ(magics.size(), 2u);
  const std::uint64_t from = magics[0];
  const std::uint64_t to = magics[1];
  const std::uint64_t randomisedBit = from + recover::kBzip2MagicBits + recover::kBzip2CrcBits;
  const Refusal refusals[] = {
      {"a byte of the coded data changed", Harm::kCodedByte},
      {"the stored CRC changed", Harm::kStoredCrc},
      {"the randomised bit set", Harm::kRandomised},
      {"told to end a byte before the block does", Harm::kEndsEarly},
      {"told to end a byte after the block does", Harm::kEndsLate},
      {"more output than allowed", Harm::kLimit},
      {"a block size digit too small for the block", Harm::kDigit},
  };
  recover::Bzip2BlockDecode decoder;
  Bytes out;
  ASSERT_TRUE(decoder.Decode(packed.data(), packed.size(), from, to, '9', kOutputLimit, out));
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    Bytes data = packed;
    std::uint64_t end = to;
    std::size_t limit = kOutputLimit;
    std::uint8_t digit = '9';
    switch (refusal.harm) {
      case Harm::kCodedByte:
        data[data.size() / 2] ^= 0x10;
        break;
      case Harm::kStoredCrc:
        data[(from + recover::kBzip2MagicBits) / 8 + 1] ^= 0x01;
        break;
      case Harm::kRandomised:
        data[randomisedBit / 8] ^= static_cast<std::uint8_t>(0x80 >> (randomisedBit % 8));
        break;
      case Harm::kEndsEarly:
        end -= 8;
        break;
      case Harm::kEndsLate:
        end += 8;
        break;
      case Harm::kLimit:
        limit = plain.size() - 1;
        break;
      case Harm::kDigit:
        digit = '2';
        break;
    }
    EXPECT_FALSE(decoder.Decode(data.data(), data.size(), from, end, digit, limit, out));
  }
  // Still decodes after every refusal.
  EXPECT_TRUE(decoder.Decode(packed.data(), packed.size(), from, to, '9', kOutputLimit, out));
  EXPECT_TRUE(out == plain);
}

// A block cut short and said to end where its bytes do: what lies past them
// is never read, and the block is refused wherever the cut falls.
TEST(Bzip2BlockDecode, CutAnywhereIsRefused) {
  const Bytes packed = Bzip2(Text(60'000, 9), 1);
  const std::vector<std::uint64_t> magics = Magics(packed);
  ASSERT_EQ(magics.size(), 2u);
  recover::Bzip2BlockDecode decoder;
  Bytes out;
  for (std::size_t size = 0; size < packed.size(); size += 97) {
    const Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    const std::uint64_t end = std::min<std::uint64_t>(magics[1], std::uint64_t{size} * 8);
    EXPECT_FALSE(decoder.Decode(cut.data(), cut.size(), magics[0], end, '1', kOutputLimit, out))
        << size;
  }
}

// Appends bits most significant first.
struct BitWriter {
  Bytes bytes;
  std::uint64_t bits = 0;
  void Put(std::uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i, ++bits) {
      if (bits % 8 == 0) bytes.push_back(0);
      bytes.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (7 - bits % 8));
    }
  }
  void Copy(const Bytes& from, std::uint64_t begin, std::uint64_t end) {
    for (; begin < end; ++begin) Put(recover::BitsAt(from.data(), begin, 1), 1);
  }
};

// The one-block stream with selectors added past those its symbols use, as
// an encoder that rounds their count up may write: libbz2 reads it, ours refuses it.
Bytes WithManySelectors(const Bytes& packed) {
  const std::vector<std::uint64_t> magics = Magics(packed);
  EXPECT_EQ(magics.size(), 2u);
  std::uint64_t at = magics[0] + recover::kBzip2MagicBits + recover::kBzip2CrcBits + 1 + 24;
  const std::uint64_t groups = recover::BitsAt(packed.data(), at, 16);
  at += 16 + 16 * std::bitset<16>(groups).count();
  const std::uint64_t tables = recover::BitsAt(packed.data(), at, 3);
  at += 3;
  const std::uint64_t countAt = at;
  const std::uint64_t selectors = recover::BitsAt(packed.data(), at, kSelectorCountBits);
  at += kSelectorCountBits;
  for (std::uint64_t i = 0; i < selectors; ++i) {
    std::uint64_t place = 0;
    while (recover::BitsAt(packed.data(), at++, 1) == 1) ++place;
    EXPECT_LT(place, tables);
  }
  BitWriter out;
  out.Copy(packed, 0, countAt);
  out.Put(kManySelectors, kSelectorCountBits);
  out.Copy(packed, countAt + kSelectorCountBits, at);
  out.Put(0, static_cast<int>(kManySelectors - selectors) % 64);
  for (std::uint64_t i = 0; i < (kManySelectors - selectors) / 64; ++i) out.Put(0, 64);
  out.Copy(packed, at, magics[1] + recover::kBzip2MagicBits + recover::kBzip2CrcBits);
  return out.bytes;
}

TEST(Bzip2BlockDecode, RefusedBlockGoesToLibbz2) {
  const Bytes plain = Text(90'000, 11);
  const Bytes packed = WithManySelectors(Bzip2(plain, 1));
  const std::vector<std::uint64_t> magics = Magics(packed);
  ASSERT_EQ(magics.size(), 2u);
  recover::Bzip2BlockDecode decoder;
  Bytes out;
  ASSERT_FALSE(
      decoder.Decode(packed.data(), packed.size(), magics[0], magics[1], '1', kOutputLimit, out));
  ASSERT_TRUE(Libbz2Block(packed, magics[0], magics[1], out));
  ASSERT_TRUE(out == plain);

  EntrySpec entry;
  entry.name = "selectors.txt";
  entry.data = plain;
  entry.method = zipformat::kMethodBzip2;
  entry.packed = packed;
  TempDir dir;
  WriteBytes(dir.path() / "archive.zip", Archive({entry, Entry("after.txt", "what follows", 0)}));
  const recover::ArchiveReport report =
      recover::ExtractArchive((dir.path() / "archive.zip").native(), {}, dir.path().native());
  ASSERT_TRUE(report.error.empty()) << report.error;
  EXPECT_TRUE(report.AllVerified());
  EXPECT_TRUE(ReadBytes(dir.path() / "archive" / "selectors.txt") == plain);
}

TEST(Bzip2BlockDecode, CrcIsBzip2s) {
  // The CRC-32 of "123456789" most significant bit first (bzip2's).
  const std::string check = "123456789";
  EXPECT_EQ(recover::Bzip2Crc(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()),
            0xFC891918u);
}

}  // namespace

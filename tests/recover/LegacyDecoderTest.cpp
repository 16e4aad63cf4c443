// The legacy methods decoded in our own code (shrink, reduce, implode): the
// entries of other projects' test archives come back with their CRC-32 and
// size, fed in small pieces, and damaged data is refused without a crash.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "RecoverFixtures.h"
#include "recover/ImplodeDecoder.h"
#include "recover/ReduceDecoder.h"
#include "recover/ShrinkDecoder.h"
#include "recover/StreamDecoder.h"
#include "zip/ByteCursor.h"
#include "zip/ZipFormat.h"

namespace fs = std::filesystem;
using recover::DecoderParams;
using recover::DecodeStatus;
using recover::StreamDecoder;

namespace {

struct CorpusEntry {
  DecoderParams params;
  std::uint32_t crc = 0;
  Bytes data;  // compressed
};

// The entries of an archive written without descriptors, from its local
// headers in order.
std::vector<CorpusEntry> LocalEntries(const Bytes& archive) {
  using namespace zipformat;
  std::vector<CorpusEntry> entries;
  std::size_t at = 0;
  while (archive.size() - at >= kLocalHeaderSize &&
         IsSignature(archive.data() + at, kLocalHeaderSignature)) {
    const unsigned char* h = archive.data() + at;
    CorpusEntry e;
    e.params.flags = ReadLe16(h + kFlagsOffset);
    e.params.method = ReadLe16(h + kMethodOffset);
    e.params.uncompressedSize = ReadLe32(h + kUncompressedSizeOffset);
    e.crc = ReadLe32(h + kCrcOffset);
    const std::size_t begin =
        at + kLocalHeaderSize + ReadLe16(h + kNameLengthOffset) + ReadLe16(h + kExtraLengthOffset);
    const std::size_t end = begin + ReadLe32(h + kCompressedSizeOffset);
    if (end > archive.size()) break;
    e.data.assign(archive.begin() + static_cast<std::ptrdiff_t>(begin),
                  archive.begin() + static_cast<std::ptrdiff_t>(end));
    entries.push_back(std::move(e));
    at = end;
  }
  return entries;
}

struct Decoded {
  DecodeStatus status = DecodeStatus::kMore;
  Bytes out;
  std::string detail;
};

// Feeds data in pieces of inPiece bytes and takes output in pieces of
// outPiece, as the stream reader would.
Decoded DecodeInPieces(StreamDecoder& decoder, const Bytes& data, std::size_t inPiece,
                       std::size_t outPiece) {
  Decoded result;
  std::vector<std::uint8_t> out(outPiece);
  std::size_t at = 0;
  for (int idle = 0; idle < 3;) {
    const std::size_t piece = std::min(inPiece, data.size() - at);
    const bool ends = at + piece == data.size();
    std::size_t consumed = 0;
    std::size_t produced = 0;
    result.status =
        decoder.Decode(data.data() + at, piece, ends, out.data(), out.size(), consumed, produced);
    EXPECT_LE(consumed, piece);
    EXPECT_LE(produced, out.size());
    at += consumed;
    result.out.insert(result.out.end(), out.begin(), out.begin() + produced);
    if (result.status != DecodeStatus::kMore) break;
    idle = consumed == 0 && produced == 0 && ends ? idle + 1 : 0;
  }
  if (result.status == DecodeStatus::kCorrupt) result.detail = decoder.Detail();
  return result;
}

std::unique_ptr<StreamDecoder> MakeLegacy(const DecoderParams& params) {
  if (params.method == 1) return recover::MakeShrinkDecoder(params);
  if (params.method == 6) return recover::MakeImplodeDecoder(params);
  return recover::MakeReduceDecoder(params);
}

fs::path PeerCorpus() { return fs::u8path(QZR_SHARED_DIR) / "testdata" / "peer-corpus"; }

TEST(LegacyDecoders, DecodeEveryEntryOfOtherProjectsArchives) {
  struct Row {
    const char* archive;
    std::uint16_t method;
    std::size_t entries;  // of that method
  };
  const Row rows[] = {
      {"zipjs/lorem-shrink.zip", 1, 1},
      {"commons-compress/moby-imploded.zip", 1, 1},
      {"zipjs/hamlet-reduce-pkzip092.zip", 5, 1},
      {"commons-compress/imploding-4Kdict-2trees.zip", 6, 1},  // 4 KiB window, two trees
      {"commons-compress/lorem-ipsum-implode.zip", 6, 1},      // 8 KiB window, three trees
      {"commons-compress/moby-imploded.zip", 6, 134},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.archive);
    std::size_t seen = 0;
    for (const CorpusEntry& e : LocalEntries(ReadBytes(PeerCorpus() / row.archive))) {
      if (e.params.method != row.method) continue;
      ++seen;
      for (std::size_t inPiece : {std::size_t{1} << 20, std::size_t{3}}) {
        auto decoder = recover::MakeStreamDecoder(e.params);
        ASSERT_NE(decoder, nullptr);
        EXPECT_FALSE(decoder->EndIsMarked());
        const Decoded d = DecodeInPieces(*decoder, e.data, inPiece, 1000);
        ASSERT_EQ(d.status, DecodeStatus::kEnd) << "entry " << seen << ": " << d.detail;
        EXPECT_EQ(d.out.size(), e.params.uncompressedSize) << "entry " << seen;
        EXPECT_EQ(Crc32(d.out), e.crc) << "entry " << seen;
      }
    }
    EXPECT_EQ(seen, row.entries);
  }
}

// The first entry of a method from the corpus, whose data the rows below damage.
CorpusEntry FirstOf(const char* archive, std::uint16_t method) {
  for (CorpusEntry& e : LocalEntries(ReadBytes(PeerCorpus() / archive))) {
    if (e.params.method == method) return e;
  }
  ADD_FAILURE() << archive << " has no entry of method " << method;
  return {};
}

TEST(LegacyDecoders, RefuseDamagedData) {
  struct Row {
    const char* what;
    CorpusEntry entry;
    const char* detail;
  };
  CorpusEntry shrinkCut = FirstOf("zipjs/lorem-shrink.zip", 1);
  shrinkCut.data.resize(shrinkCut.data.size() / 2);
  CorpusEntry shrinkFirstCode = FirstOf("zipjs/lorem-shrink.zip", 1);
  shrinkFirstCode.data[0] = 0xFF;  // code 511 before any has been defined
  shrinkFirstCode.data[1] |= 0x01;
  CorpusEntry reduceCut = FirstOf("zipjs/hamlet-reduce-pkzip092.zip", 5);
  reduceCut.data.resize(reduceCut.data.size() - 40);
  CorpusEntry reduceSet = FirstOf("zipjs/hamlet-reduce-pkzip092.zip", 5);
  reduceSet.data[0] = 0x3F;  // S(255) of 63 followers
  CorpusEntry implodeCut = FirstOf("commons-compress/lorem-ipsum-implode.zip", 6);
  implodeCut.data.resize(implodeCut.data.size() - 1000);
  CorpusEntry implodeTree = FirstOf("commons-compress/imploding-4Kdict-2trees.zip", 6);
  // A length tree of four runs of 16 codes, each code one bit long.
  std::fill(implodeTree.data.begin(), implodeTree.data.begin() + 5, 0xF0);
  implodeTree.data[0] = 3;
  CorpusEntry implodeZeros = FirstOf("commons-compress/imploding-4Kdict-2trees.zip", 6);
  std::fill(implodeZeros.data.begin(), implodeZeros.data.end(), 0);
  CorpusEntry empty = FirstOf("zipjs/lorem-shrink.zip", 1);
  empty.data.clear();

  const Row rows[] = {
      {"shrink cut in half", shrinkCut, "the data ends before the declared size"},
      {"shrink starting with an undefined code", shrinkFirstCode,
       "shrink: the first code is not a byte"},
      {"reduce cut short", reduceCut, "the data ends before the declared size"},
      {"reduce with a follower set too large", reduceSet,
       "reduce: a follower set of more than 32 bytes"},
      {"implode cut short", implodeCut, "the data ends before the declared size"},
      {"implode with overlapping codes", implodeTree, "implode: a tree whose codes overlap"},
      {"implode of zeros", implodeZeros, "implode: a tree with too few codes"},
      {"shrink with no data", empty, "the data ends before the declared size"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto decoder = MakeLegacy(row.entry.params);
    const Decoded d = DecodeInPieces(*decoder, row.entry.data, 64, 4096);
    EXPECT_EQ(d.status, DecodeStatus::kCorrupt);
    EXPECT_EQ(d.detail, row.detail);
    EXPECT_LT(d.out.size(), row.entry.params.uncompressedSize);
  }
}

// Every single-byte change in the trees and the first codes either decodes
// to the declared size or is refused; nothing reads or writes out of bounds
// (the sanitized build checks that), and no more than the declared size comes out.
TEST(LegacyDecoders, SurviveEveryChangedByteOfTheirHeads) {
  const CorpusEntry entries[] = {FirstOf("zipjs/lorem-shrink.zip", 1),
                                 FirstOf("zipjs/hamlet-reduce-pkzip092.zip", 5),
                                 FirstOf("commons-compress/imploding-4Kdict-2trees.zip", 6),
                                 FirstOf("commons-compress/lorem-ipsum-implode.zip", 6)};
  for (const CorpusEntry& original : entries) {
    SCOPED_TRACE(original.params.method);
    const std::size_t head = std::min<std::size_t>(original.data.size(), 300);
    for (std::size_t i = 0; i < head; ++i) {
      CorpusEntry e = original;
      e.data[i] ^= 0xA5;
      auto decoder = MakeLegacy(e.params);
      const Decoded d = DecodeInPieces(*decoder, e.data, 4096, 4096);
      ASSERT_NE(d.status, DecodeStatus::kMore) << "byte " << i;
      EXPECT_LE(d.out.size(), e.params.uncompressedSize) << "byte " << i;
      if (d.status == DecodeStatus::kEnd) {
        EXPECT_EQ(d.out.size(), e.params.uncompressedSize);
      }
    }
  }
}

}  // namespace

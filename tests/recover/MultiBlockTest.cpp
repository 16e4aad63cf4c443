// Streams of many blocks, which the decoders spread over threads: the
// output is what one thread gives, byte for byte, intact (its end found
// without a directory) and damaged late (the decoded prefix kept as
// .partial, never more, never less), and of damaged data the blocks whose
// own check passed, and only those, counted as saved.

#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>

#include <filesystem>
#include <map>
#include <string>

#include "RecoverFixtures.h"
#include "recover/Recovery.h"
#include "zip/ZipFormat.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPlainSize = 3 * 1024 * 1024;
constexpr std::uint64_t kXzBlockSize = 128 * 1024;

// An .xz stream of blocks of kXzBlockSize, each header giving its sizes,
// each block ending with a check of type kCheck.
template <lzma_check kCheck>
Bytes XzBlocks(const Bytes& plain) {
  lzma_mt options{};
  options.threads = 1;
  options.block_size = kXzBlockSize;
  options.preset = 1;
  options.check = kCheck;
  lzma_stream stream = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_stream_encoder_mt(&stream, &options), LZMA_OK);
  Bytes packed(lzma_stream_buffer_bound(plain.size()));
  stream.next_in = plain.data();
  stream.avail_in = plain.size();
  stream.next_out = packed.data();
  stream.avail_out = packed.size();
  EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
  packed.resize(packed.size() - stream.avail_out);
  lzma_end(&stream);
  return packed;
}

// What liblzma's one-thread decoder gives out of packed before it stops.
std::string XzOneThread(const Bytes& packed) {
  lzma_stream stream = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_stream_decoder(&stream, UINT64_MAX, 0), LZMA_OK);
  std::string out;
  std::uint8_t block[4096];
  stream.next_in = packed.data();
  stream.avail_in = packed.size();
  lzma_ret status = LZMA_OK;
  while (status == LZMA_OK) {
    stream.next_out = block;
    stream.avail_out = sizeof block;
    status = lzma_code(&stream, LZMA_RUN);
    out.append(block, block + (sizeof block - stream.avail_out));
  }
  lzma_end(&stream);
  return out;
}

// Where, in the output, the block that holds packed[at] starts, by the
// stream's own index.
std::uint64_t XzBlockStart(const Bytes& packed, std::size_t at) {
  lzma_stream_flags footer{};
  const std::size_t footerAt = packed.size() - LZMA_STREAM_HEADER_SIZE;
  EXPECT_EQ(lzma_stream_footer_decode(&footer, packed.data() + footerAt), LZMA_OK);
  lzma_index* index = nullptr;
  std::uint64_t memoryLimit = UINT64_MAX;
  std::size_t position = footerAt - static_cast<std::size_t>(footer.backward_size);
  EXPECT_EQ(
      lzma_index_buffer_decode(&index, &memoryLimit, nullptr, packed.data(), &position, footerAt),
      LZMA_OK);
  lzma_index_iter iter;
  lzma_index_iter_init(&iter, index);
  std::uint64_t start = UINT64_MAX;
  while (!lzma_index_iter_next(&iter, LZMA_INDEX_ITER_BLOCK)) {
    const lzma_vli from = iter.block.compressed_file_offset;
    if (from <= at && at < from + iter.block.total_size)
      start = iter.block.uncompressed_file_offset;
  }
  lzma_index_end(index, nullptr);
  return start;
}

// A .bz2 stream of 100,000-byte blocks.
Bytes Bzip2Blocks(const Bytes& plain) {
  Bytes packed(plain.size() + plain.size() / 100 + 600);
  unsigned int size = static_cast<unsigned int>(packed.size());
  EXPECT_EQ(
      BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &size,
                               reinterpret_cast<char*>(const_cast<std::uint8_t*>(plain.data())),
                               static_cast<unsigned int>(plain.size()), 1, 0, 0),
      BZ_OK);
  packed.resize(size);
  return packed;
}

// What libbz2 gives out of packed in one thread before it stops.
std::string Bzip2OneThread(const Bytes& packed) {
  bz_stream stream{};
  EXPECT_EQ(BZ2_bzDecompressInit(&stream, 0, 0), BZ_OK);
  std::string out;
  char block[4096];
  stream.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(packed.data()));
  stream.avail_in = static_cast<unsigned int>(packed.size());
  int status = BZ_OK;
  while (status == BZ_OK) {
    stream.next_out = block;
    stream.avail_out = sizeof block;
    status = BZ2_bzDecompress(&stream);
    out.append(block, block + (sizeof block - stream.avail_out));
    if (status == BZ_OK && stream.avail_in == 0 && stream.avail_out > 0) break;
  }
  BZ2_bzDecompressEnd(&stream);
  return out;
}

// What libbz2 gives of the blocks before the one that holds packed[at]:
// the stream fed up to where that block's 48-bit magic starts.
std::uint64_t Bzip2BlockStart(const Bytes& packed, std::size_t at) {
  constexpr std::uint64_t kBlockMagic = 0x314159265359;
  constexpr std::uint64_t kMagicMask = (std::uint64_t{1} << 48) - 1;
  std::uint64_t bits = 0;
  std::uint64_t magicEnd = 0;  // bits read when the last magic was complete
  for (std::uint64_t i = 0; i < std::uint64_t{at} * 8 + 48; ++i) {
    bits = (bits << 1 | (packed[i / 8] >> (7 - i % 8) & 1)) & kMagicMask;
    if (bits == kBlockMagic && i + 1 - 48 < std::uint64_t{at} * 8) magicEnd = i + 1;
  }
  EXPECT_GT(magicEnd, 0u);
  const std::size_t magicByte = static_cast<std::size_t>((magicEnd - 48) / 8);
  return Bzip2OneThread(Bytes(packed.begin(), packed.begin() + magicByte + 1)).size();
}

std::map<std::string, std::string> FilesOf(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto& [path, content] : Tree(root)) {
    if (content != "<folder>") files.emplace(path, std::move(content));
  }
  return files;
}

struct Codec {
  const char* name;
  std::uint16_t method;
  Bytes (*pack)(const Bytes&);
  std::string (*oneThread)(const Bytes&);
  // Where the block that holds packed[at] starts in the output; null where
  // the blocks carry no check, so that none of a damaged stream is proven.
  std::uint64_t (*blockStart)(const Bytes& packed, std::size_t at);
};

enum class Harm { kNone, kLateBlock, kCombinedCrc, kCut };

struct Damage {
  const char* what;
  Harm harm;
};

TEST(MultiBlock, OutputIsWhatOneThreadGives) {
  const Bytes plain = Text(kPlainSize, 18);
  const Codec codecs[] = {
      {"xz", zipformat::kMethodXz, XzBlocks<LZMA_CHECK_CRC32>, XzOneThread, XzBlockStart},
      {"xz, SHA-256 checks", zipformat::kMethodXz, XzBlocks<LZMA_CHECK_SHA256>, XzOneThread,
       XzBlockStart},
      {"xz without checks", zipformat::kMethodXz, XzBlocks<LZMA_CHECK_NONE>, XzOneThread, nullptr},
      {"bzip2", zipformat::kMethodBzip2, Bzip2Blocks, Bzip2OneThread, Bzip2BlockStart}};
  const Damage damages[] = {{"intact, no directory, an entry after it", Harm::kNone},
                            {"a late block damaged", Harm::kLateBlock},
                            {"the stream's last bytes (its check) damaged", Harm::kCombinedCrc},
                            {"cut in a late block", Harm::kCut}};
  for (const Codec& codec : codecs) {
    const Bytes packed = codec.pack(plain);
    for (const Damage& damage : damages) {
      SCOPED_TRACE(std::string(codec.name) + ": " + damage.what);
      EntrySpec entry;
      entry.name = "blocks.txt";
      entry.data = plain;
      entry.method = codec.method;
      entry.packed = packed;
      const std::size_t late = packed.size() * 4 / 5;
      if (damage.harm == Harm::kLateBlock) {
        for (std::size_t i = late; i < late + 16; ++i) entry.packed[i] ^= 0x5A;
      }
      if (damage.harm == Harm::kCombinedCrc) entry.packed[packed.size() - 3] ^= 0x01;
      if (damage.harm == Harm::kCut) entry.packed.resize(late);
      const std::string expected = codec.oneThread(entry.packed);
      TempDir dir;
      WriteBytes(dir.path() / "archive.zip",
                 damage.harm == Harm::kNone
                     ? Archive({entry, Entry("after.txt", "what follows", 0)})
                 // A cut archive ends where its data does, as after a failed download.
                 : damage.harm == Harm::kCut ? Archive({entry})
                                             : ArchiveWithDirectory({entry}));
      const recover::ArchiveReport report =
          recover::ExtractArchive((dir.path() / "archive.zip").native(), {}, dir.path().native());
      ASSERT_TRUE(report.error.empty()) << report.error;
      const auto files = FilesOf(dir.path() / "archive");
      if (damage.harm == Harm::kNone) {
        EXPECT_TRUE(report.AllVerified());
        EXPECT_EQ(expected.size(), plain.size());
        EXPECT_TRUE(files.count("blocks.txt") == 1 && files.at("blocks.txt") == expected);
        EXPECT_EQ(files.count("after.txt"), 1u);
        continue;
      }
      EXPECT_EQ(report.damaged, 1u);
      EXPECT_EQ(files.count("blocks.txt"), 0u);
      ASSERT_EQ(files.count("blocks.txt.partial"), 1u);
      EXPECT_GT(expected.size(), plain.size() / 2);
      const std::string& kept = files.at("blocks.txt.partial");
      EXPECT_TRUE(kept == expected) << files.at("blocks.txt.partial").size()
                                    << " bytes kept, one thread gives " << expected.size();
      // Known: the bytes before a cut; of damaged data, the blocks before
      // the damage (all of them where only the stream's end is damaged),
      // each of which passed its own check.
      std::uint64_t known = 0;
      if (damage.harm == Harm::kCut) known = expected.size();
      if (damage.harm == Harm::kLateBlock && codec.blockStart) {
        known = codec.blockStart(packed, late);
        EXPECT_GT(known, 0u);
      }
      if (damage.harm == Harm::kCombinedCrc && codec.blockStart) known = plain.size();
      ASSERT_EQ(report.entries.size(), 1u);
      EXPECT_EQ(report.entries[0].bytesSaved, known);
      const std::size_t knownSize = static_cast<std::size_t>(known);
      EXPECT_TRUE(
          kept.compare(0, knownSize, reinterpret_cast<const char*>(plain.data()), knownSize) == 0);
    }
  }
}

}  // namespace

// Streams of many blocks, which the decoders spread over threads: the
// output is what one thread gives, byte for byte, intact (its end found
// without a directory) and damaged late (the decoded prefix kept as
// .partial, never more, never less).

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

// An .xz stream of blocks of kXzBlockSize, each header giving its sizes.
Bytes XzBlocks(const Bytes& plain) {
  lzma_mt options{};
  options.threads = 1;
  options.block_size = kXzBlockSize;
  options.preset = 1;
  options.check = LZMA_CHECK_CRC32;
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
};

enum class Harm { kNone, kLateBlock, kCombinedCrc, kCut };

struct Damage {
  const char* what;
  Harm harm;
};

TEST(MultiBlock, OutputIsWhatOneThreadGives) {
  const Bytes plain = Text(kPlainSize, 18);
  const Codec codecs[] = {{"xz", zipformat::kMethodXz, XzBlocks, XzOneThread},
                          {"bzip2", zipformat::kMethodBzip2, Bzip2Blocks, Bzip2OneThread}};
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
    }
  }
}

}  // namespace

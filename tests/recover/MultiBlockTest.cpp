// Streams of many blocks, which the decoders may spread over threads: the
// output is what one thread gives, byte for byte, intact and with a late
// block damaged (the decoded prefix kept as .partial, never more).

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
    status = lzma_code(&stream, LZMA_FINISH);
    out.append(block, block + (sizeof block - stream.avail_out));
  }
  lzma_end(&stream);
  return out;
}

std::map<std::string, std::string> FilesOf(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto& [path, content] : Tree(root)) {
    if (content != "<folder>") files.emplace(path, std::move(content));
  }
  return files;
}

struct Damage {
  const char* what;
  double at;  // where in the compressed data, as a fraction; below 0: none
};

TEST(MultiBlock, XzGivesWhatOneThreadGives) {
  const Bytes plain = Text(kPlainSize, 18);
  const Bytes packed = XzBlocks(plain);
  ASSERT_GT(plain.size() / kXzBlockSize, 8u);
  for (const Damage& damage : {Damage{"intact", -1}, Damage{"a late block damaged", 0.8}}) {
    SCOPED_TRACE(damage.what);
    EntrySpec entry;
    entry.name = "blocks.txt";
    entry.data = plain;
    entry.method = zipformat::kMethodXz;
    entry.packed = packed;
    if (damage.at >= 0) {
      const std::size_t from = static_cast<std::size_t>(packed.size() * damage.at);
      for (std::size_t i = from; i < from + 16; ++i) entry.packed[i] ^= 0x5A;
    }
    const std::string expected = XzOneThread(entry.packed);
    TempDir dir;
    WriteBytes(dir.path() / "archive.zip", ArchiveWithDirectory({entry}));
    const recover::ArchiveReport report =
        recover::ExtractArchive((dir.path() / "archive.zip").native(), {}, dir.path().native());
    ASSERT_TRUE(report.error.empty()) << report.error;
    const auto files = FilesOf(dir.path() / "archive");
    if (damage.at < 0) {
      EXPECT_TRUE(report.AllVerified());
      EXPECT_EQ(expected.size(), plain.size());
      EXPECT_TRUE(files.count("blocks.txt") == 1 && files.at("blocks.txt") == expected);
      continue;
    }
    EXPECT_EQ(report.damaged, 1u);
    EXPECT_EQ(files.count("blocks.txt"), 0u);
    ASSERT_EQ(files.count("blocks.txt.partial"), 1u);
    EXPECT_GT(expected.size(), plain.size() / 2);
    EXPECT_LT(expected.size(), plain.size());
    EXPECT_TRUE(files.at("blocks.txt.partial") == expected)
        << files.at("blocks.txt.partial").size() << " bytes kept, one thread gives "
        << expected.size();
  }
}

}  // namespace

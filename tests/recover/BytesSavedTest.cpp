// "bytes saved" of a damaged entry counts the bytes known good, whatever
// else its partial file holds: the bytes before a cut, a stored entry's own
// bytes, and none where nothing shows where the damage begins. The file is
// written all the same.

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "RecoverFixtures.h"
#include "recover/Recovery.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kEntrySize = 600 * 1000;
constexpr std::size_t kHeaderCrcOffset = 14;
constexpr std::size_t kDataOffset = 30 + 5;  // after the header and the name "a.txt"
constexpr std::size_t kZstdMagicSize = 4;
constexpr std::size_t kZstdBlockHeaderSize = 3;
constexpr std::uint32_t kZstdRleBlockType = 1;
constexpr std::uint8_t kZstdReservedBlockType = 3;
const char* const kUnplaced =
    "where the damage begins is not known, so no byte written is counted as saved";

// Deflate data of stored blocks only: a changed byte in them decodes as well
// as the right one did, and only the CRC-32 tells.
Bytes DeflateStoredBlocks(const Bytes& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 0, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A zstd frame whose last block's type is the reserved one: the decoder
// gives the blocks before it, then refuses. (An error loses what the same
// call decoded: the blocks before fill the output more than once.)
Bytes ZstdWithLastBlockRefused(const Bytes& data) {
  // Without the content size, which would let the decoder decode the frame
  // whole, giving nothing before it refuses.
  ZSTD_CCtx* context = ZSTD_createCCtx();
  EXPECT_FALSE(ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0)));
  Bytes frame(ZSTD_compressBound(data.size()));
  frame.resize(ZSTD_compress2(context, frame.data(), frame.size(), data.data(), data.size()));
  ZSTD_freeCCtx(context);
  EXPECT_GT(frame.size(), kZstdMagicSize);
  // The frame header: magic, descriptor, window, dictionary id, content size.
  const std::uint8_t descriptor = frame[kZstdMagicSize];
  const bool singleSegment = (descriptor >> 5 & 1) != 0;
  const std::size_t dictionaryIdSizes[] = {0, 1, 2, 4};
  const std::size_t contentSizeSizes[] = {singleSegment ? 1u : 0u, 2, 4, 8};
  std::size_t at = kZstdMagicSize + 1 + (singleSegment ? 0 : 1) +
                   dictionaryIdSizes[descriptor & 3] + contentSizeSizes[descriptor >> 6];
  for (;;) {
    EXPECT_LE(at + kZstdBlockHeaderSize, frame.size());
    if (at + kZstdBlockHeaderSize > frame.size()) return frame;
    const std::uint32_t fields = frame[at] | frame[at + 1] << 8 | frame[at + 2] << 16;
    if ((fields & 1) != 0) break;
    const std::uint32_t type = fields >> 1 & 3;
    at += kZstdBlockHeaderSize + (type == kZstdRleBlockType ? 1 : fields >> 3);
  }
  frame[at] = static_cast<std::uint8_t>(frame[at] | kZstdReservedBlockType << 1);
  return frame;
}

// The entry is a.txt, first in the archive, with no extra field.
Bytes WithEntryOf(const EntrySpec& layout, const std::function<void(Bytes&, std::size_t)>& damage) {
  Bytes archive = Archive({layout});
  damage(archive, kDataOffset);
  return archive;
}

enum class Saved {
  kNothing,
  kAllWritten,   // the original's first bytes, up to where the data ends
  kItsOwnBytes,  // stored data as the archive holds it, changed bytes and all
};

struct Row {
  const char* label;
  std::function<Bytes(const Bytes& original)> archive;
  Saved saved;
};

const Row kRows[] = {
    {"deflate, one byte of a stored block changed",
     [](const Bytes& original) {
       EntrySpec layout{"a.txt", original};
       layout.packed = DeflateStoredBlocks(original);
       return WithEntryOf(layout, [](Bytes& a, std::size_t data) { a[data + 1000] ^= 0x20; });
     },
     Saved::kNothing},
    {"deflate, the header's CRC-32 changed",
     [](const Bytes& original) {
       return WithEntryOf({"a.txt", original},
                          [](Bytes& a, std::size_t) { a[kHeaderCrcOffset] ^= 0x01; });
     },
     Saved::kNothing},
    {"zstd, refused at its last block",
     [](const Bytes& original) {
       EntrySpec layout{"a.txt", original, 93};
       layout.packed = ZstdWithLastBlockRefused(original);
       return Archive({layout});
     },
     Saved::kNothing},
    {"deflate, cut short by the end of the file",
     [](const Bytes& original) {
       Bytes archive = Archive({{"a.txt", original}});
       archive.resize(archive.size() / 2);
       return archive;
     },
     Saved::kAllWritten},
    {"stored, one byte changed",
     [](const Bytes& original) {
       return WithEntryOf({"a.txt", original, 0},
                          [](Bytes& a, std::size_t data) { a[data + 1000] ^= 0x20; });
     },
     Saved::kItsOwnBytes},
};

TEST(BytesSaved, CountsOnlyBytesKnownGoodAndTheFileIsKeptWhole) {
  const Bytes original = Text(kEntrySize, 4);
  for (const Row& row : kRows) {
    for (const bool repair : {false, true}) {
      SCOPED_TRACE(std::string(row.label) + (repair ? ", repair" : ", extract"));
      TempDir dir;
      const Bytes archive = row.archive(original);
      const fs::path path = dir.path() / "d.zip";
      WriteBytes(path, archive);
      fs::create_directories(dir.path() / "out");
      const recover::ArchiveReport report =
          repair ? recover::RepairArchive(path.native(), SignatureOffsets(archive),
                                          (dir.path() / "out").native())
                 : recover::ExtractArchive(path.native(), SignatureOffsets(archive),
                                           (dir.path() / "out").native());
      ASSERT_EQ(report.entries.size(), 1u);
      const recover::EntryReport& entry = report.entries[0];
      ASSERT_EQ(entry.state, recover::EntryState::kDamaged) << entry.reason;
      ASSERT_FALSE(entry.savedAs.empty()) << entry.reason;
      const Bytes written = ReadBytes(entry.savedAs);
      ASSERT_GT(written.size(), 0u);
      const std::uint64_t saved = row.saved == Saved::kNothing ? 0 : written.size();
      EXPECT_EQ(entry.bytesSaved, saved);
      EXPECT_EQ(report.bytesSaved, saved);
      // What is called saved is the original's, or the stored entry's own.
      const Bytes& source = row.saved == Saved::kItsOwnBytes ? archive : original;
      const std::size_t from = row.saved == Saved::kItsOwnBytes ? kDataOffset : 0;
      ASSERT_LE(from + saved, source.size());
      EXPECT_TRUE(std::equal(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(saved),
                             source.begin() + static_cast<std::ptrdiff_t>(from)));
      EXPECT_EQ(entry.reason.find(kUnplaced) != std::string::npos, saved < written.size())
          << entry.reason;
      const std::string summary = ReportText(report.summary);
      EXPECT_NE(summary.find("Entries damaged: 1 (" + std::to_string(saved) + " bytes saved)\n"),
                std::string::npos);
      EXPECT_NE(summary.find(", " + std::to_string(saved) + " bytes saved in "), std::string::npos);
    }
  }
}

}  // namespace

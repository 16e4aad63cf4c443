// The block scan over hand-built layouts: the candidates it collects, the
// entries and progress it sends, and its result.

#include <gtest/gtest.h>

#include "EngineRun.h"
#include "ZipBytes.h"
#include "scan/Zip.h"
#include "scan/ZipMessages.h"

namespace {

constexpr std::size_t kMiB = 1048576;

std::vector<std::u16string> NamesOf(const ZipRun& run) {
  std::vector<std::u16string> names;
  for (const RecordedMessage& entry : EntriesOf(run.messages)) names.push_back(entry.name);
  return names;
}

TEST(Zip, FileThatCannotBeOpenedSendsNothing) {
  const ZipRun run = RunZipScanOnPath(MissingPath());
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(run.messages.empty());
  EXPECT_EQ(run.error.rfind("cannot open ", 0), 0u) << run.error;
}

TEST(Zip, EmptyFileSendsNothing) {
  const ZipRun run = RunZipScan(Bytes());
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(run.messages.empty());
  EXPECT_FALSE(run.error.empty());
}

TEST(Zip, NoSignatureEndsWithFullProgressAndFailure) {
  const ZipRun run = RunZipScan(Filler(50000, 'P'));
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.error, "no local header found");
  const std::vector<std::uintptr_t> progress = ProgressOf(run.messages);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1000u);
  EXPECT_TRUE(EntriesOf(run.messages).empty());
}

TEST(Zip, SmallArchiveIsSearchedWithoutSkippingData) {
  // Under 1 MiB only the tail search runs: the header inside the stored data
  // is a candidate and is reported too.
  LocalHeader inner;
  inner.name = "inner";
  inner.compressed = 3;
  inner.uncompressed = 4;
  Bytes data = Filler(8);
  Append(data, HeaderBytes(inner));
  Bytes bytes = StoredEntry("dir/outer.txt", data);
  Append(bytes, StoredEntry("caf\xE9", Filler(2)));
  const ZipRun run = RunZipScan(bytes);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.headerOffsets, (std::vector<std::uint64_t>{0, 51, 86}));
  EXPECT_EQ(NamesOf(run), (std::vector<std::u16string>{u"dir/outer.txt", u"inner", u"caf\u00E9"}));
  const std::vector<RecordedMessage> entries = EntriesOf(run.messages);
  EXPECT_EQ(entries[0].compressed, static_cast<std::int64_t>(data.size()));
  EXPECT_EQ(entries[1].compressed, 3);
  EXPECT_EQ(entries[1].uncompressed, 4);
  EXPECT_EQ(entries[2].headerOffset, 86u);
  const std::vector<std::uintptr_t> progress = ProgressOf(run.messages);
  EXPECT_EQ(progress.back(), 1000u);
}

}  // namespace

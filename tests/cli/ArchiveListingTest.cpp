// Both engines driven as the command line drives them, in-process, so that the
// Windows builds check the message window that receives the block scan's
// reports.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/ArchiveListing.h"
#include "tests/cli/StoredZip.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// 2012-03-05 14:15:30
constexpr std::uint16_t kDate = (32 << 9) | (3 << 5) | 5;
constexpr std::uint16_t kTime = (14 << 11) | (15 << 5) | (30 / 2);

class ArchiveListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() / (std::string("qzr-listing-") + info->name() + ".zip");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  void Write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }

  fs::path path_;
};

TEST_F(ArchiveListingTest, BothModesListTheEntriesOfAnArchive) {
  Write(testzip::Build({{"dir/a.txt", "alpha", kTime, kDate},
                        {"\xE9t\xE9", "", kTime, kDate},
                        {"z", std::string(70000, 'z'), kTime, kDate}},
                       true));
  std::vector<int> progress;
  const ArchiveListing standard = ListArchive(path_.native(), ScanMode::kStandard,
                                              [&](int permille) { progress.push_back(permille); });
  ASSERT_TRUE(standard.ok) << standard.error;
  ASSERT_EQ(standard.entries.size(), 3u);
  EXPECT_EQ(standard.entries[0].name, u"dir/a.txt");
  EXPECT_EQ(standard.entries[0].compressedSize, 5);
  EXPECT_EQ(standard.entries[1].name, u"\u00E9t\u00E9");
  EXPECT_EQ(standard.entries[1].uncompressedSize, 0);
  EXPECT_EQ(standard.entries[2].uncompressedSize, 70000);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1000);

  // The entry with both sizes 0 is not listed by the signature scan.
  const ArchiveListing advanced = ListArchive(path_.native(), ScanMode::kAdvanced, nullptr);
  ASSERT_TRUE(advanced.ok) << advanced.error;
  ASSERT_EQ(advanced.entries.size(), 2u);
  EXPECT_EQ(advanced.entries[0].name, u"dir\\a.txt");
  EXPECT_EQ(DateTimeTexts().Of(advanced.entries[0].dosDate, advanced.entries[0].dosTime),
            u"Monday, March 05, 2012 02:15:30 PM ");
  EXPECT_EQ(advanced.entries[0].dataOffset, testzip::kLocalHeaderSize + 9);
  EXPECT_EQ(advanced.entries[1].name, u"z");
  EXPECT_EQ(advanced.entries[1].compressedSize, 70000);
}

TEST_F(ArchiveListingTest, FailuresSayWhyAndListNothing) {
  Write("no local header here");
  const struct {
    bool exists;
    ScanMode mode;
    bool ok;
  } cases[] = {
      {false, ScanMode::kStandard, false},
      {false, ScanMode::kAdvanced, false},
      {true, ScanMode::kStandard, false},  // no local header found
      {true, ScanMode::kAdvanced, true},   // read to its end: a success with no entries
  };
  for (const auto& c : cases) {
    const fs::path path = c.exists ? path_ : path_.parent_path() / "qzr-listing-missing.zip";
    const ArchiveListing listing = ListArchive(path.native(), c.mode, nullptr);
    EXPECT_EQ(listing.ok, c.ok) << path << static_cast<int>(c.mode);
    EXPECT_EQ(listing.error.empty(), c.ok) << listing.error;
    EXPECT_TRUE(listing.entries.empty());
  }
}

}  // namespace
}  // namespace cli

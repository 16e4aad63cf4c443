// Which files make one archive, and the joined stream read over them: a
// missing or cut part reads as zeros so that later parts stay in place.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/ReadOnlyFile.h"
#include "platform/VolumeSet.h"

namespace fs = std::filesystem;

namespace {

platform::PathString P(const std::string& text) { return fs::path(text).native(); }

TEST(VolumeSetTest, AnyPartNamesTheWholeSet) {
  using K = platform::VolumeKind;
  const struct {
    const char* chosen;
    std::set<std::string> present;
    K kind;
    std::vector<std::string> parts;
    const char* name;
  } cases[] = {
      {"a.zip", {"a.zip"}, K::kSingle, {"a.zip"}, "a.zip"},
      {"a.bin", {"a.bin"}, K::kSingle, {"a.bin"}, "a.bin"},
      {"a.zip", {"a.z01", "a.z02", "a.zip"}, K::kSplit, {"a.z01", "a.z02", "a.zip"}, "a.zip"},
      {"a.z02", {"a.z01", "a.z02", "a.zip"}, K::kSplit, {"a.z01", "a.z02", "a.zip"}, "a.zip"},
      // A lost part in the middle is a gap; a lost first part too.
      {"a.zip",
       {"a.z01", "a.z03", "a.zip"},
       K::kSplit,
       {"a.z01", "a.z02", "a.z03", "a.zip"},
       "a.zip"},
      {"a.z02", {"a.z02", "a.zip"}, K::kSplit, {"a.z01", "a.z02", "a.zip"}, "a.zip"},
      // The .zip itself lost: the set still ends with it, to be found missing.
      {"a.z01", {"a.z01"}, K::kSplit, {"a.z01", "a.zip"}, "a.zip"},
      {"B.ZIP", {"B.Z01", "B.ZIP"}, K::kSplit, {"B.Z01", "B.ZIP"}, "B.ZIP"},
      {"c.zip.002",
       {"c.zip.001", "c.zip.002", "c.zip.003"},
       K::kNumbered,
       {"c.zip.001", "c.zip.002", "c.zip.003"},
       "c.zip"},
      {"c.zip.001",
       {"c.zip.001", "c.zip.003"},
       K::kNumbered,
       {"c.zip.001", "c.zip.002", "c.zip.003"},
       "c.zip"},
      // Numbers that are not parts of a ZIP set.
      {"photo.001", {"photo.001", "photo.002"}, K::kSingle, {"photo.001"}, "photo.001"},
      {"x.z1", {"x.z1"}, K::kSingle, {"x.z1"}, "x.z1"},
  };
  for (const auto& c : cases) {
    const platform::VolumeSet set =
        platform::FindVolumeSet(P(c.chosen), [&](const platform::PathString& path) {
          return c.present.count(fs::path(path).string()) > 0;
        });
    EXPECT_EQ(set.kind, c.kind) << c.chosen;
    std::vector<std::string> parts;
    for (const platform::PathString& part : set.parts) parts.push_back(fs::path(part).string());
    EXPECT_EQ(parts, c.parts) << c.chosen;
    EXPECT_EQ(fs::path(set.name).string(), c.name) << c.chosen;
  }
}

class JoinedStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("qzr-volume-test-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // A part of `size` bytes, each byte its offset in the joined stream mod 251.
  void Part(const std::string& name, std::uint64_t start, std::size_t size) {
    std::ofstream out(folder_ / name, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>((start + i) % 251));
  }
  // Starts the part with the signature that opens a split set.
  void Spanned(const std::string& name) {
    std::fstream out(folder_ / name, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(kSpanning), sizeof kSpanning);
  }
  static constexpr unsigned char kSpanning[4] = {'P', 'K', 7, 8};
  fs::path folder_;
};

TEST_F(JoinedStreamTest, PartsJoinInOrderAndGapsReadAsZerosInPlace) {
  // Parts of 100 bytes: z01 whole, z02 missing, z03 cut to 40, then the .zip.
  Part("s.z01", 0, 100);
  Spanned("s.z01");
  Part("s.z03", 200, 40);
  Part("s.zip", 300, 30);
  platform::ReadOnlyFile file;
  std::string error;
  ASSERT_TRUE(file.Open((folder_ / "s.z03").native(), &error)) << error;
  EXPECT_EQ(file.kind(), platform::VolumeKind::kSplit);
  ASSERT_EQ(file.parts().size(), 4u);
  EXPECT_EQ(file.Length(), 330u);
  EXPECT_FALSE(file.parts()[1].missing.empty());

  std::vector<unsigned char> all(400, 0xEE);
  ASSERT_EQ(file.ReadAt(0, all.data(), all.size()), 330u);
  for (std::size_t i = 0; i < 330; ++i) {
    const bool held = i < 100 || (i >= 200 && i < 240) || i >= 300;
    const unsigned expected = i < 4 ? kSpanning[i] : held ? i % 251 : 0;
    ASSERT_EQ(all[i], expected) << "offset " << i;
  }
  // A read that starts inside a gap and ends in the next part.
  unsigned char across[20] = {};
  ASSERT_EQ(file.ReadAt(290, across, sizeof across), sizeof across);
  EXPECT_EQ(across[9], 0);
  EXPECT_EQ(across[10], 300 % 251);

  const std::vector<platform::MissingBytes> missing = platform::FindMissingBytes(file);
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0].part, 1u);
  EXPECT_EQ(missing[0].start, 100u);
  EXPECT_EQ(missing[0].end, 200u);
  EXPECT_EQ(missing[1].part, 2u);
  EXPECT_EQ(missing[1].start, 240u);
  EXPECT_EQ(missing[1].end, 300u);
}

TEST_F(JoinedStreamTest, ALoneArchiveAndNumberedVolumesReadAsTheyAre) {
  Part("n.zip.001", 0, 64);
  Part("n.zip.002", 64, 64);
  Part("n.zip.003", 128, 10);
  Part("lone.zip", 0, 50);
  platform::ReadOnlyFile file;
  std::string error;
  ASSERT_TRUE(file.Open((folder_ / "n.zip.002").native(), &error)) << error;
  EXPECT_EQ(file.kind(), platform::VolumeKind::kNumbered);
  EXPECT_EQ(file.Length(), 138u);
  unsigned char bytes[138] = {};
  ASSERT_EQ(file.ReadAt(0, bytes, sizeof bytes), sizeof bytes);
  for (std::size_t i = 0; i < sizeof bytes; ++i) ASSERT_EQ(bytes[i], i % 251) << i;
  EXPECT_TRUE(platform::FindMissingBytes(file).empty());

  ASSERT_TRUE(file.Open((folder_ / "lone.zip").native(), &error)) << error;
  EXPECT_EQ(file.kind(), platform::VolumeKind::kSingle);
  EXPECT_EQ(file.Length(), 50u);

  // A file named like a first part but not starting like one is no part.
  Part("other.z01", 0, 100);
  Part("other.zip", 0, 30);
  ASSERT_TRUE(file.Open((folder_ / "other.zip").native(), &error)) << error;
  EXPECT_EQ(file.kind(), platform::VolumeKind::kSingle);
  EXPECT_EQ(file.Length(), 30u);
}

}  // namespace

// One damaged field in one local header of a real tool's archive, its
// central directory cut off, costs at most the entry it hits: `ziprepair
// extract` in both modes gives every other entry byte-exact, and the hit one
// too wherever its data is intact and the field redundant. Archives whose
// size fields hold the ZIP64 marker keep every entry.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RealTools.h"
#include "RecoverFixtures.h"
#include "ZiprepairCommand.h"
#include "zip/ZipFormat.h"

namespace fs = std::filesystem;

namespace {

using namespace zipformat;

std::uint32_t Get(const Bytes& b, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value |= std::uint32_t{b[at + i]} << (8 * i);
  return value;
}

void Put(Bytes& b, std::size_t at, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The archive's offset of the local header of the entry named name.
std::size_t HeaderOf(const Bytes& archive, const std::string& name) {
  for (std::uint64_t offset : SignatureOffsets(archive)) {
    const std::size_t nameLength = Get(archive, offset + kNameLengthOffset, 2);
    if (offset + kLocalHeaderSize + nameLength <= archive.size() &&
        std::string(archive.begin() + offset + kLocalHeaderSize,
                    archive.begin() + offset + kLocalHeaderSize + nameLength) == name) {
      return offset;
    }
  }
  ADD_FAILURE() << name << " not found";
  return 0;
}

Bytes CutCentralDirectory(const Bytes& archive) {
  const Bytes central = {0x50, 0x4B, 1, 2};
  const auto at = std::search(archive.begin(), archive.end(), central.begin(), central.end());
  EXPECT_NE(at, archive.end());
  return Bytes(archive.begin(), at);
}

// What becomes of the entry whose header is damaged.
enum class Hit {
  kExact,     // extracted under its name, byte-exact
  kDoubtful,  // its bytes exact in "name.partial"
};

struct FieldDamage {
  const char* label;
  bool storedEntry;  // which entry is hit: the stored one, else the deflated one
  void (*apply)(Bytes& archive, std::size_t header);
  Hit hit;
};

void Add(Bytes& b, std::size_t at, std::int64_t delta, int count) {
  Put(b, at, static_cast<std::uint32_t>(Get(b, at, count) + delta), count);
}

const FieldDamage kFieldDamages[] = {
    {"compressed size up", false,
     [](Bytes& b, std::size_t h) { Add(b, h + kCompressedSizeOffset, 5000, 4); }, Hit::kExact},
    {"compressed size down", false,
     [](Bytes& b, std::size_t h) { Add(b, h + kCompressedSizeOffset, -2000, 4); }, Hit::kExact},
    {"uncompressed size up", false,
     [](Bytes& b, std::size_t h) { Add(b, h + kUncompressedSizeOffset, 3000000, 4); }, Hit::kExact},
    {"uncompressed size down", false,
     [](Bytes& b, std::size_t h) { Add(b, h + kUncompressedSizeOffset, -30000, 4); }, Hit::kExact},
    {"stored size up", true,
     [](Bytes& b, std::size_t h) { Add(b, h + kCompressedSizeOffset, 70000, 4); }, Hit::kExact},
    {"stored size down", true,
     [](Bytes& b, std::size_t h) { Add(b, h + kCompressedSizeOffset, -100, 4); }, Hit::kExact},
    {"stored sizes both up", true,
     [](Bytes& b, std::size_t h) {
       Add(b, h + kCompressedSizeOffset, 300000, 4);
       Add(b, h + kUncompressedSizeOffset, 300000, 4);
     },
     Hit::kExact},
    {"CRC-32", false, [](Bytes& b, std::size_t h) { b[h + kCrcOffset] ^= 0x5A; }, Hit::kDoubtful},
    {"stored CRC-32", true, [](Bytes& b, std::size_t h) { b[h + kCrcOffset + 3] ^= 0x01; },
     Hit::kDoubtful},
    {"time and date", false,
     [](Bytes& b, std::size_t h) {
       Put(b, h + kTimeOffset, 0xFFFF, 2);
       Put(b, h + kDateOffset, 0xFFFF, 2);
     },
     Hit::kExact},
    {"version needed", false,
     [](Bytes& b, std::size_t h) { Put(b, h + kVersionNeededOffset, 0x3F3F, 2); }, Hit::kExact},
    {"flags bit 3 without a descriptor", false,
     [](Bytes& b, std::size_t h) { b[h + kFlagsOffset] |= 0x08; }, Hit::kExact},
    {"stored, flags bit 3 without a descriptor", true,
     [](Bytes& b, std::size_t h) { b[h + kFlagsOffset] |= 0x08; }, Hit::kExact},
    {"method deflate read as stored", false,
     [](Bytes& b, std::size_t h) { Put(b, h + kMethodOffset, 0, 2); }, Hit::kExact},
    {"method stored read as deflate", true,
     [](Bytes& b, std::size_t h) { Put(b, h + kMethodOffset, 8, 2); }, Hit::kExact},
    {"method unknown", false, [](Bytes& b, std::size_t h) { Put(b, h + kMethodOffset, 0x6301, 2); },
     Hit::kExact},
    {"both sizes at the marker without a ZIP64 block", false,
     [](Bytes& b, std::size_t h) {
       Put(b, h + kCompressedSizeOffset, 0xFFFFFFFF, 4);
       Put(b, h + kUncompressedSizeOffset, 0xFFFFFFFF, 4);
     },
     Hit::kExact},
    {"stored, both sizes at the marker without a ZIP64 block", true,
     [](Bytes& b, std::size_t h) {
       Put(b, h + kCompressedSizeOffset, 0xFFFFFFFF, 4);
       Put(b, h + kUncompressedSizeOffset, 0xFFFFFFFF, 4);
     },
     Hit::kExact},
    {"name length up", false, [](Bytes& b, std::size_t h) { Add(b, h + kNameLengthOffset, 5, 2); },
     Hit::kExact},
    {"name length down", false,
     [](Bytes& b, std::size_t h) { Add(b, h + kNameLengthOffset, -4, 2); }, Hit::kExact},
    {"name length's high byte", false,
     [](Bytes& b, std::size_t h) { b[h + kNameLengthOffset + 1] ^= 0x01; }, Hit::kExact},
    {"extra length up", false,
     [](Bytes& b, std::size_t h) { Add(b, h + kExtraLengthOffset, 7, 2); }, Hit::kExact},
    {"extra length zeroed", false,
     [](Bytes& b, std::size_t h) { Put(b, h + kExtraLengthOffset, 0, 2); }, Hit::kExact},
    {"stored, name length up", true,
     [](Bytes& b, std::size_t h) { Add(b, h + kNameLengthOffset, 3, 2); }, Hit::kExact},
    {"stored, extra length down", true,
     [](Bytes& b, std::size_t h) { Add(b, h + kExtraLengthOffset, -9, 2); }, Hit::kExact},
    {"a signature byte", false, [](Bytes& b, std::size_t h) { b[h + 2] ^= 0x40; }, Hit::kExact},
};

class HeaderDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"zip", "unzip", "python3"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
  }

  // Deflated text and stored noise, interleaved, over 1 MiB in all, added in
  // this order so that the hit entries have neighbours on both sides.
  void MakeTree(const fs::path& root) {
    fs::create_directories(root / "d");
    for (int i = 0; i < 12; ++i) {
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      WriteBytes(root / "d" / ("text-" + n + ".txt"), Text(60000 + 977 * i, i + 1));
      WriteBytes(root / ("noise-" + n + ".bin"), NoiseBytes(100000 + 331 * i, 40 + i));
      order_.push_back("d/text-" + n + ".txt");
      order_.push_back("noise-" + n + ".bin");
    }
  }

  std::string Names() const {
    std::string names;
    for (const std::string& name : order_) names += " " + name;
    return names;
  }

  TempDir dir_;
  std::vector<std::string> order_;
};

TEST_F(HeaderDamage, OneDamagedFieldCostsAtMostItsOwnEntryInBothModes) {
  const fs::path src = dir_.path() / "src";
  MakeTree(src);
  std::string output;
  ASSERT_EQ(RunCommand(
                "cd " + Quote(src) + " && zip -q -n .bin " + Quote(dir_.path() / "a.zip") + Names(),
                &output),
            0)
      << output;
  const Bytes cut = CutCentralDirectory(ReadBytes(dir_.path() / "a.zip"));
  ASSERT_GT(cut.size(), 1024u * 1024u);
  const std::map<std::string, std::string> source = Tree(src);
  const char* const deflated = "d/text-05.txt";
  const char* const stored = "noise-05.bin";
  ASSERT_EQ(Get(cut, HeaderOf(cut, deflated) + kMethodOffset, 2), 8u);
  ASSERT_EQ(Get(cut, HeaderOf(cut, stored) + kMethodOffset, 2), 0u);

  int row = 0;
  for (const FieldDamage& damage : kFieldDamages) {
    const std::string hitName = damage.storedEntry ? stored : deflated;
    Bytes damaged = cut;
    damage.apply(damaged, HeaderOf(cut, hitName));
    const fs::path archive = dir_.path() / ("damaged-" + std::to_string(row++) + ".zip");
    WriteBytes(archive, damaged);

    std::map<std::string, std::string> expected = source;
    if (damage.hit == Hit::kDoubtful) expected[hitName + ".partial"] = expected[hitName];
    if (damage.hit != Hit::kExact) expected.erase(hitName);
    for (const char* mode : {"standard", "advanced"}) {
      SCOPED_TRACE(std::string(damage.label) + ", " + mode + " mode");
      const fs::path out = dir_.path() / ("out-" + std::to_string(row) + "-" + mode);
      fs::create_directories(out);
      const ZiprepairResult r = Ziprepair(std::string("extract --quiet --mode ") + mode + " -o " +
                                          Quote(out) + " " + Quote(archive));
      EXPECT_EQ(r.status, damage.hit == Hit::kDoubtful ? 1 : 0) << r.output;
      const fs::path folder = out / archive.stem();
      const std::map<std::string, std::string> got = Tree(folder);
      EXPECT_EQ(got.size(), expected.size());
      for (const auto& [name, content] : got) {
        EXPECT_EQ(expected.count(name), 1u) << "unexpected " << name;
      }
      for (const auto& [name, content] : expected) {
        const auto found = got.find(name);
        if (found == got.end()) {
          ADD_FAILURE() << name << " is missing\n" << r.output;
        } else {
          EXPECT_TRUE(found->second == content) << name << " differs";
        }
      }
    }
  }
}

// Python writes these with force_zip64; Info-ZIP with -fz.
const char kPythonZip64Writer[] = R"(
import sys, zipfile
out, names = sys.argv[1], sys.argv[2:]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for name in names:
        info = zipfile.ZipInfo(name, (2024, 5, 6, 7, 8, 10))
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(name, "rb") as data, z.open(info, "w", force_zip64=True) as dest:
            dest.write(data.read())
)";

TEST_F(HeaderDamage, ArchivesWithTheZip64MarkerInEveryHeaderKeepEveryEntry) {
  const fs::path src = dir_.path() / "src";
  MakeTree(src);
  WriteBytes(dir_.path() / "writer.py", TextBytes(kPythonZip64Writer));
  const struct {
    const char* label;
    std::string command;
  } writers[] = {
      {"python", "cd " + Quote(src) + " && python3 " + Quote(dir_.path() / "writer.py") + " " +
                     Quote(dir_.path() / "python.zip") + Names()},
      {"infozip",
       "cd " + Quote(src) + " && zip -q -fz " + Quote(dir_.path() / "infozip.zip") + Names()},
  };
  const std::map<std::string, std::string> source = Tree(src);
  for (const auto& writer : writers) {
    std::string output;
    ASSERT_EQ(RunCommand(writer.command, &output), 0) << output;
    const Bytes whole = ReadBytes(dir_.path() / (std::string(writer.label) + ".zip"));
    ASSERT_GT(whole.size(), 1024u * 1024u);
    const std::size_t first = HeaderOf(whole, order_[0]);
    ASSERT_EQ(Get(whole, first + kCompressedSizeOffset, 4), 0xFFFFFFFFu) << writer.label;
    const Bytes variants[] = {whole, CutCentralDirectory(whole)};
    for (int cutCentral = 0; cutCentral < 2; ++cutCentral) {
      const std::string stem = std::string(writer.label) + (cutCentral ? "-cut" : "-whole");
      const fs::path archive = dir_.path() / (stem + ".zip");
      WriteBytes(archive, variants[cutCentral]);
      SCOPED_TRACE(stem);

      const ZiprepairResult list =
          Ziprepair("list --quiet --mode advanced --format tsv " + Quote(archive));
      EXPECT_EQ(list.status, 0) << list.output;
      // Advanced Mode shows "/" as "\", which the TSV escapes.
      for (std::string name : order_) {
        if (name.rfind("d/", 0) == 0) name = "d\\\\" + name.substr(2);
        EXPECT_NE(list.output.find("\t" + name + "\t"), std::string::npos) << name << list.output;
      }
      for (const char* mode : {"standard", "advanced"}) {
        SCOPED_TRACE(mode);
        const fs::path out = dir_.path() / ("out-" + stem + "-" + mode);
        fs::create_directories(out);
        const ZiprepairResult extract = Ziprepair(std::string("extract --quiet --mode ") + mode +
                                                  " -o " + Quote(out) + " " + Quote(archive));
        EXPECT_EQ(extract.status, 0) << extract.output;
        EXPECT_TRUE(Tree(out / stem) == source);
        const ZiprepairResult repair = Ziprepair(std::string("repair --quiet --json --mode ") +
                                                 mode + " -o " + Quote(out) + " " + Quote(archive));
        EXPECT_EQ(repair.status, 0) << repair.output;
        const std::string counts = "\"candidates_found\":24,\"entries_recovered\":24";
        EXPECT_NE(repair.output.find(counts), std::string::npos) << repair.output;
        fs::create_directories(out / "unzipped");
        EXPECT_EQ(RunCommand("unzip -qq " + Quote(out / (stem + "_repaired.zip")) + " -d " +
                                 Quote(out / "unzipped"),
                             &output),
                  0)
            << output;
        EXPECT_TRUE(Tree(out / "unzipped") == source);
      }
    }
  }
}

}  // namespace

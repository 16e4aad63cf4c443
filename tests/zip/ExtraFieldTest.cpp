#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zip/ExtraField.h"

namespace {

using zipformat::ExtraBlock;
using zipformat::ExtraBlocks;
using zipformat::ReadZip64Values;

std::string Block(std::uint16_t id, const std::string& data) {
  std::string b;
  for (std::uint16_t v : {id, static_cast<std::uint16_t>(data.size())}) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8);
  }
  return b + data;
}

std::string Le64(std::uint64_t v) {
  std::string s;
  for (int i = 0; i < 8; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::vector<std::uint16_t> Ids(const std::string& field, bool* whole) {
  ExtraBlocks blocks(field);
  ExtraBlock block;
  std::vector<std::uint16_t> ids;
  while (blocks.Next(block)) ids.push_back(block.id);
  *whole = blocks.whole();
  return ids;
}

TEST(ExtraBlocks, WalksWholeBlocksAndStopsAtOneThatClaimsTooMuch) {
  struct Case {
    const char* what;
    std::string field;
    std::vector<std::uint16_t> ids;
    bool whole;
  } cases[] = {
      {"empty", "", {}, true},
      {"two blocks", Block(0x5455, "abcde") + Block(0x7875, ""), {0x5455, 0x7875}, true},
      {"a tail shorter than a block header", Block(1, "12345678") + "xy", {1}, false},
      {"a block claiming more than is left",
       Block(0x000A, "abc") + Block(1, "1234").substr(0, 6),
       {0x000A},
       false},
  };
  for (const Case& c : cases) {
    bool whole = false;
    EXPECT_EQ(Ids(c.field, &whole), c.ids) << c.what;
    EXPECT_EQ(whole, c.whole) << c.what;
  }
}

TEST(ReadZip64Values, TakesMarkedValuesInOrderAndLeavesWhatTheBlockCannotHold) {
  const std::string field = Block(1, Le64(111) + Le64(222) + Le64(333));
  ExtraBlocks blocks(field);
  ExtraBlock block;
  ASSERT_TRUE(blocks.Next(block));

  const auto all = ReadZip64Values(block, {true, true, true, true});
  EXPECT_EQ(all.uncompressed, 111u);
  EXPECT_EQ(all.compressed, 222u);
  EXPECT_EQ(all.localOffset, 333u);
  EXPECT_FALSE(all.disk.has_value());

  // Only the compressed size deferred: it is the block's first value.
  const auto compressedOnly = ReadZip64Values(block, {false, true, false, false});
  EXPECT_FALSE(compressedOnly.uncompressed.has_value());
  EXPECT_EQ(compressedOnly.compressed, 111u);
}

}  // namespace

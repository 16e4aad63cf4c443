// What a check read of stored data, kept for the copy: one contiguous run of
// archive bytes, started over by a read elsewhere and let go past its bound.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "recover/StoredCopy.h"

namespace {

struct Read {
  std::uint64_t offset;
  std::size_t size;
  bool inRoom = false;  // read into the room the copy gives, where it gives one
};

// The byte the archive holds at offset, so that a run taken from the wrong
// place shows.
std::uint8_t ByteAt(std::uint64_t offset) { return static_cast<std::uint8_t>(offset * 7 + 3); }

TEST(StoredCopy, HoldsOneRunOfArchiveBytes) {
  constexpr std::uint64_t kBound = recover::StoredCopy::kBound;
  struct Case {
    const char* what;
    std::vector<Read> reads;
    std::uint64_t offset, length;
    bool covers;
  };
  const Case cases[] = {
      {"nothing read", {}, 0, 0, false},
      {"one read", {{100, 50}}, 100, 50, true},
      {"a prefix of it", {{100, 50}}, 100, 20, true},
      {"more than was read", {{100, 50}}, 100, 51, false},
      {"another start", {{100, 50}}, 101, 10, false},
      {"reads that follow on", {{100, 50}, {150, 70}, {220, 1}}, 100, 121, true},
      {"a read elsewhere starts over", {{100, 50}, {400, 30}}, 100, 50, false},
      {"the run after it", {{100, 50}, {400, 30}}, 400, 30, true},
      {"read again from the start", {{100, 50}, {150, 10}, {100, 60}}, 100, 60, true},
      {"a gap starts over", {{100, 50}, {151, 10}}, 100, 50, false},
      {"up to the bound", {{0, kBound / 2}, {kBound / 2, kBound / 2}}, 0, kBound, true},
      {"past the bound", {{0, kBound / 2}, {kBound / 2, kBound / 2 + 1}}, 0, 10, false},
      {"past it and on", {{0, kBound + 1}, {kBound + 1, 10}}, 0, 10, false},
      {"a new run after it", {{0, kBound + 1}, {5, 10}}, 5, 10, true},
      {"read in its room", {{100, 50, true}, {150, 70, true}}, 100, 120, true},
      {"room and copies mixed", {{100, 50}, {150, 70, true}, {220, 5}}, 100, 125, true},
      {"a run read in pieces past its first room",
       {{0, 300, true}, {300, kBound - 300, true}},
       0,
       kBound,
       true},
      {"room past the bound",
       {{0, kBound / 2, true}, {kBound / 2, kBound / 2 + 1, true}},
       0,
       10,
       false},
      {"room elsewhere over an old run", {{100, 50, true}, {100, 30, true}}, 100, 30, true},
      // A read elsewhere may have written over the run before it failed.
      {"room elsewhere that read nothing", {{100, 50, true}, {400, 0, true}}, 100, 50, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recover::StoredCopy copy;
    for (const Read& r : c.reads) {
      std::vector<std::uint8_t> bytes(r.size);
      std::uint8_t* into = r.inRoom ? copy.Room(r.offset, r.size) : nullptr;
      if (into == nullptr) into = bytes.data();
      for (std::size_t i = 0; i < r.size; ++i) into[i] = ByteAt(r.offset + i);
      copy.Add(r.offset, into, r.size);
    }
    EXPECT_EQ(copy.Covers(c.offset, c.length), c.covers);
    if (!c.covers) continue;
    for (std::uint64_t i = 0; i < c.length; ++i) ASSERT_EQ(copy.data()[i], ByteAt(c.offset + i));
  }
}

// A copy handed from the thread that checked to the one that writes keeps
// its run; the one it came from, and a copy made in the room of one let go,
// hold only what they were given.
TEST(StoredCopy, MovedCopyKeepsItsRunAndRoomsAreNotShared) {
  const auto fill = [](recover::StoredCopy& copy, std::uint64_t offset, std::size_t size) {
    std::uint8_t* into = copy.Room(offset, size);
    ASSERT_NE(into, nullptr);
    for (std::size_t i = 0; i < size; ++i) into[i] = ByteAt(offset + i);
    copy.Add(offset, into, size);
  };
  const auto holds = [](const recover::StoredCopy& copy, std::uint64_t offset,
                        std::uint64_t length) {
    if (!copy.Covers(offset, length)) return false;
    for (std::uint64_t i = 0; i < length; ++i) {
      if (copy.data()[i] != ByteAt(offset + i)) return false;
    }
    return true;
  };
  recover::StoredCopy first;
  fill(first, 1000, 5000);
  recover::StoredCopy moved(std::move(first));
  EXPECT_TRUE(holds(moved, 1000, 5000));
  EXPECT_FALSE(first.Covers(1000, 1));
  recover::StoredCopy assigned;
  fill(assigned, 7, 10);
  assigned = std::move(moved);
  EXPECT_TRUE(holds(assigned, 1000, 5000));
  EXPECT_FALSE(moved.Covers(1000, 1));
  // Two copies alive at once, one of them in the room of a copy let go:
  // each holds its own bytes.
  { recover::StoredCopy gone = std::move(assigned); }
  recover::StoredCopy a;
  recover::StoredCopy b;
  fill(a, 20000, 3000);
  fill(b, 90000, 4000);
  EXPECT_TRUE(holds(a, 20000, 3000));
  EXPECT_TRUE(holds(b, 90000, 4000));
}

}  // namespace

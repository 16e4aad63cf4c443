#pragma once
// What the salvage of a damaged deflate stream got back, in the terms a user
// can check the written file against: the known prefix, the compressed bytes
// whose output is lost, the bytes decoded after them, and which of those are
// unknown (copies of lost bytes).

#include <cstdint>
#include <string>
#include <vector>

namespace recover {

struct ByteRange {
  std::uint64_t offset = 0;  // in the written file
  std::uint64_t length = 0;
};

// A list of ranges that keeps the first few and counts the rest.
struct RangeList {
  static constexpr std::size_t kKept = 4;
  std::vector<ByteRange> first;
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
  std::uint64_t end = 0;  // of the last range added
  // Adds a range; one that continues the last range extends it.
  void Add(std::uint64_t offset, std::uint64_t length);
};

struct SalvageReport {
  std::uint64_t knownPrefix = 0;  // bytes from the start, decoded before the damage
  // Archive offsets of the compressed bytes whose output is lost.
  std::uint64_t lostStart = 0;
  std::uint64_t lostEnd = 0;
  // Where the bytes decoded after the lost span start in the written file:
  // their true offset when placed, else right after the prefix.
  std::uint64_t tailOffset = 0;
  bool placed = false;              // the size is known and the tail ends at it
  std::uint64_t tailLength = 0;     // bytes decoded after the lost span
  std::uint64_t salvagedAfter = 0;  // of those, the bytes known
  RangeList unknown;                // bytes written as 0: the lost span and unknown copies
  RangeList inferred;               // unknown bytes filled from the entry's own text
  // Nothing was left unknown and the CRC-32 of what was written matches.
  bool rebuilt = false;

  // Bytes known good: with a CRC-32 that vouches for all, the inferred too.
  std::uint64_t KnownBytes() const {
    return knownPrefix + salvagedAfter + (rebuilt ? inferred.bytes : 0);
  }
};

// One line for the text reports: "salvaged: first 7496785 bytes known;
// compressed bytes 2131968-2132574 lost; ...".
std::string DescribeSalvage(const SalvageReport& report);

}  // namespace recover

#pragma once
// Every byte of an archive accounted for: the ranges that recovered entries
// (header, data, descriptor) claim are gathered as the entries are settled;
// what no entry claims is then searched for the records that are not
// entries (central directory, end records, descriptors), and what is left is
// reported, so that a zeroed header or a lost entry cannot go unseen.

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/ReadOnlyFile.h"

namespace recover {

struct ByteSpan {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

class ByteClaims {
 public:
  // Claims [start, end); overlapping and touching claims merge.
  void Claim(std::uint64_t start, std::uint64_t end);
  // The spans of the file that nothing claims, merged, once the central
  // directory records, end records and data descriptors lying in them are
  // claimed too. Empty when the stop flag reads 0 meanwhile.
  std::vector<ByteSpan> Unclaimed(platform::ReadOnlyFile& file,
                                  const std::atomic<std::int32_t>* running);

 private:
  std::vector<ByteSpan> Gaps(std::uint64_t length) const;
  std::map<std::uint64_t, std::uint64_t> claimed_;  // start -> end, disjoint
};

// True when the span is long enough to have held a local header: an entry
// may have been lost there.
bool MayHaveHeldEntry(const ByteSpan& span);

}  // namespace recover

#pragma once
// What the whole archive offers to delimit one entry: every local header and
// data descriptor signature in the file, found in one search that no length
// field can steer, and a budget that bounds the searches made over them.

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/ReadOnlyFile.h"
#include "recover/DataStream.h"

namespace recover {

struct SignatureOffsets {
  std::vector<std::uint64_t> headers;      // local header signatures, ascending
  std::vector<std::uint64_t> descriptors;  // data descriptor signatures, ascending
  std::vector<std::uint64_t> central;      // central header signatures, ascending
  std::vector<std::uint64_t> ends;         // end record signatures, ascending
  std::vector<std::uint64_t> ends64;       // ZIP64 end record signatures, ascending
};

// Searches the whole file; stops early (with what was found) once the stop
// flag reads 0.
SignatureOffsets FindSignatures(platform::ReadOnlyFile& file, const StreamControl& control);

// Bytes the searches for a damaged entry's extent may read over a whole
// archive, so that a file full of entries that verify nowhere costs a few
// passes over it rather than one per entry. Shared by the checking threads.
class SearchBudget {
 public:
  explicit SearchBudget(std::uint64_t bytes) : left_(bytes) {}
  // Takes bytes from the budget; false (taking nothing) when too few are left.
  bool Take(std::uint64_t bytes);

 private:
  std::atomic<std::uint64_t> left_;
};

// A few passes over the file, and at least enough for a small archive.
std::uint64_t SearchBudgetFor(std::uint64_t fileLength);

class CentralWitness;

struct Evidence {
  const SignatureOffsets* signatures = nullptr;
  SearchBudget* budget = nullptr;
  const CentralWitness* witness = nullptr;  // null: the central directory is not consulted
};

// The first offset in sorted after `after` (strictly), or 0 when none.
std::uint64_t NextOffset(const std::vector<std::uint64_t>& sorted, std::uint64_t after);

}  // namespace recover

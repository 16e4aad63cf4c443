#pragma once
// What the whole archive offers to delimit one entry: every local header,
// data descriptor, central directory and end record signature in the file,
// found in one search that no length field can steer, and the budgets that
// bound the searches made over them.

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
  // Central directory headers and (ZIP64) end records and locators: where the
  // last entry's data ends in an archive that has them.
  std::vector<std::uint64_t> directory;
};

// Searches the whole file; stops early (with what was found) once the stop
// flag reads 0.
SignatureOffsets FindSignatures(platform::ReadOnlyFile& file, const StreamControl& control);

// Bytes the searches for a damaged entry's extent may read: one budget for
// the whole archive, so that a file full of entries that verify nowhere costs
// a few passes over it rather than one per entry, and one for each entry, so
// that a few bad entries cannot spend what every other entry needs. The
// archive's is shared by the checking threads.
class SearchBudget {
 public:
  explicit SearchBudget(std::uint64_t bytes) : left_(bytes) {}
  // Takes bytes from the budget; false (taking nothing) when too few are left.
  bool Take(std::uint64_t bytes);
  std::uint64_t Left() const { return left_.load(std::memory_order_relaxed); }
  // Whether a Take was ever refused.
  bool Refused() const { return refused_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> left_;
  std::atomic<bool> refused_{false};
};

// A few passes over the file, and at least enough for a small archive.
std::uint64_t SearchBudgetFor(std::uint64_t fileLength);

class CentralWitness;

// A fixed amount and a few times what the entry may occupy: its declared
// size, or the rest of the file when it declares none.
std::uint64_t EntryBudgetFor(std::uint64_t declaredSize, std::uint64_t bytesAfterData);

// What one small read (a header's or a descriptor's fields) costs a budget:
// the bytes it reads, and the call that reads them.
constexpr std::uint64_t kSmallReadCost = 64;

struct Evidence {
  const SignatureOffsets* signatures = nullptr;
  SearchBudget* budget = nullptr;           // the archive's
  SearchBudget* entryBudget = nullptr;      // the entry's being checked
  const CentralWitness* witness = nullptr;  // null: the central directory is not consulted
};

// Takes bytes from the entry's budget and the archive's; false when either
// has too few left.
bool TakeBudget(const Evidence& evidence, std::uint64_t bytes);

// True when offset is where a record or the file begins or ends: data that
// ends there ends where the archive's layout says it does.
bool IsBoundary(platform::ReadOnlyFile& file, const Evidence& evidence, std::uint64_t offset);

// The first offset in sorted after `after` (strictly), or 0 when none.
std::uint64_t NextOffset(const std::vector<std::uint64_t>& sorted, std::uint64_t after);

}  // namespace recover

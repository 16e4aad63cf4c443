#pragma once
// The plan of a damaged deflate stream's salvage: how much of its output is
// known from the start, which compressed bits are lost, where decoding picks
// up again after them, and where that output lands in the entry.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ReadOnlyFile.h"
#include "recover/DamagedBlock.h"
#include "recover/DataStream.h"
#include "recover/DeflateBlock.h"
#include "recover/Evidence.h"
#include "recover/LocalHeader.h"

namespace recover {

// Bounds of one entry's salvage, whatever its data holds.
constexpr std::uint64_t kSalvageSearchBytes = 4 * 1024 * 1024;     // searched after the damage
constexpr std::uint64_t kSalvageSearchSymbols = 64 * 1024 * 1024;  // decoded by chains refused
// Output on each side of the lost span that inference learns from and
// looks at, so that its cost does not grow with the entry.
constexpr std::uint64_t kInferenceSpan = 4 * 1024 * 1024;

struct SalvagePlan {
  bool hasTail = true;  // false: nothing after the damage reaches the stream's end
  std::uint64_t prefixLength = 0;
  std::uint64_t tailLength = 0;
  std::uint64_t tailOffset = 0;
  bool placed = false;
  BlockHeader resumeHeader;  // the damaged block's, when decoding resumes inside it
  DamageSite damage;
  std::uint64_t chainStart = 0;
  std::uint64_t streamEndBit = 0;
  std::uint64_t lostStartBit = 0;  // the damaged block's header
  // Whether a copy the witness refuses shows damage in this stream.
  bool zlibLike = true;
  // The prefix's last kInferenceSpan bytes (all of a shorter one), when the
  // walk that found the damage still held them: then the prefix need not be
  // decoded again.
  bool prefixEndHeld = false;
  std::vector<std::uint8_t> prefixEnd;
};

// Finds the damage and the chain after it in the deflated data of h, which
// the check saw end at dataEnd; nullopt when the stream does not fail in our
// decoder and the witness finds nothing, for data cut short, or when stopped.
std::optional<SalvagePlan> MakeSalvagePlan(platform::ReadOnlyFile& file, const Evidence& evidence,
                                           const LocalHeader& h, std::uint64_t dataEnd,
                                           const StreamControl& control);

}  // namespace recover

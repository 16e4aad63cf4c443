#include "recover/SalvagePlan.h"

#include <algorithm>

#include "recover/BitReader.h"
#include "recover/ForwardWalk.h"
#include "recover/ResyncSearch.h"
#include "recover/StatedEnd.h"
#include "recover/StopAsked.h"

namespace recover {
namespace {

// Output before the first copy the witness refuses that is still not kept:
// damaged bits decode to a few symbols before one of them is refused.
constexpr std::uint64_t kWitnessMargin = 4096;
// Deflate's most output per compressed byte (258 bytes from 2 bits).
constexpr std::uint64_t kMaxExpansion = 1032;

// Output of the blocks before the damaged one, and of the damaged block up
// to kWitnessMargin bytes before the first copy the witness refused in it:
// the bits before that are intact.
std::uint64_t KeptBefore(const ForwardWalk& walk, std::size_t damagedBlock) {
  const WalkedBlock& damaged = walk.recent[damagedBlock];
  if (!walk.witnessed || damagedBlock + 1 != walk.recent.size() ||
      walk.firstEvent < damaged.outStart + kWitnessMargin) {
    return damaged.outStart;
  }
  return walk.firstEvent - kWitnessMargin;
}

}  // namespace

std::optional<SalvagePlan> MakeSalvagePlan(platform::ReadOnlyFile& file, const Evidence& evidence,
                                           const LocalHeader& h, std::uint64_t dataEnd,
                                           const StreamControl& control) {
  // The next entry's header bounds the data: a chain found past it would be
  // another entry's.
  std::uint64_t dataLimit = file.Length();
  if (evidence.signatures != nullptr) {
    const std::uint64_t next = NextOffset(evidence.signatures->headers, h.dataOffset);
    if (next != 0) dataLimit = next;
  }
  BitReader forwardBits(file, h.dataOffset, dataLimit);
  const ForwardWalk walk = WalkForward(forwardBits, control);
  if (!(walk.failed || walk.witnessed) || StopAsked(control)) return std::nullopt;
  // Data cut short decodes rightly up to the cut: nothing to salvage.
  if (walk.ranOut && !walk.witnessed) return std::nullopt;

  DataEnds ends(file, evidence, h);
  BitReader searchBits(file, h.dataOffset, dataLimit);
  ChainFinder finder(
      searchBits, [&](std::uint64_t bit) { return ends.Contains(h.dataOffset + (bit + 7) / 8); });
  const auto takeBytes = [&](std::uint64_t bytes) {
    return !StopAsked(control) && (evidence.budget == nullptr || evidence.budget->Take(bytes));
  };
  // Where decoding found its way back by itself, the damage is in the block
  // the witness stopped in.
  const std::uint64_t from =
      (walk.failed ? walk.recent.front() : walk.recent.back()).header.headerBit + 1;
  const std::uint64_t to = walk.recent.back().endBit + 8 * kSalvageSearchBytes;
  const auto chainStart = finder.FindChainStart(from, to, kSalvageSearchSymbols, takeBytes);
  SalvagePlan plan;
  if (chainStart) {
    plan.chainStart = *chainStart;
    std::uint64_t symbols = 0;
    plan.tailLength = *finder.OutputToEnd(plan.chainStart, &symbols);
    plan.streamEndBit = finder.streamEndBit();
    plan.damage = LocateDamage(finder, walk, plan.chainStart);
  } else {
    // Nothing after the damage: what decoding gave past it is not kept.
    plan.hasTail = false;
    plan.streamEndBit = 8 * (std::max(dataEnd, h.dataOffset) - h.dataOffset);
    plan.damage = {walk.witnessed ? walk.recent.size() - 1 : 0, plan.streamEndBit, false};
  }
  plan.prefixLength = KeptBefore(walk, plan.damage.block);
  plan.lostStartBit = walk.recent[plan.damage.block].header.headerBit;
  const bool picksUp = plan.damage.insideBlock;
  plan.damage.insideBlock = false;
  const auto size = StatedSize(file, h, h.dataOffset + (plan.streamEndBit + 7) / 8);
  // Reads the damaged block on past the damage where its codes show how.
  const auto resume = [&](std::size_t block, bool afterRun) {
    const WalkedBlock& damaged = walk.recent[block];
    std::optional<Resumption> resumed;
    if (afterRun) {
      resumed = ResumeAfterRun(file, h.dataOffset, searchBits, damaged.header, plan.chainStart);
    }
    // A stated size the chain outgrows is wrong: nothing is placed by it.
    if (!resumed && !(size && *size < plan.tailLength)) {
      const std::optional<std::uint64_t> blockEnd =
          size ? std::optional<std::uint64_t>(*size - plan.tailLength) : std::nullopt;
      resumed = ResumeAfterNoise(searchBits, damaged, plan.chainStart, blockEnd);
    }
    if (!resumed) return false;
    plan.damage.block = block;
    plan.prefixLength = damaged.outStart + resumed->keptOut;
    plan.lostStartBit = resumed->lostStartBit;
    plan.damage.insideBlock = true;
    plan.damage.resumeBit = resumed->header.dataBit;
    plan.resumeHeader = resumed->header;
    plan.tailLength += resumed->output;
    return true;
  };
  if (picksUp) {
    resume(plan.damage.block, true);
  } else if (plan.hasTail) {
    // No block's codes led to the chain from where decoding went wrong:
    // reading on through the damage may still find the way.
    for (std::size_t i = walk.recent.size(); i-- > 0 && !plan.damage.insideBlock;) {
      if (walk.recent[i].header.headerBit < plan.chainStart) resume(i, false);
    }
  }
  if (!plan.damage.insideBlock)
    plan.damage.resumeBit = plan.hasTail ? plan.chainStart : plan.streamEndBit;

  const std::uint64_t lostBytes = (plan.damage.resumeBit - plan.lostStartBit) / 8 + 1;
  plan.tailOffset = plan.prefixLength;
  if (size && *size >= plan.tailLength && *size - plan.tailLength >= plan.prefixLength &&
      *size - plan.tailLength - plan.prefixLength <= lostBytes * kMaxExpansion) {
    plan.placed = true;
    plan.tailOffset = *size - plan.tailLength;
  }
  plan.prefixEndHeld =
      walk.HeldOutput(plan.prefixLength - std::min(plan.prefixLength, kInferenceSpan),
                      plan.prefixLength, &plan.prefixEnd);
  return plan;
}

}  // namespace recover

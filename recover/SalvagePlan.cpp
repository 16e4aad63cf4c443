#include "recover/SalvagePlan.h"

#include <algorithm>
#include <utility>

#include "recover/BitReader.h"
#include "recover/ConstantRun.h"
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
// Output that kConstantRun compressed bytes give at the least when they are
// real data: copies of 258 bytes whose codes repeat every 8 bits or fewer,
// so 258 bytes a byte; a quarter of that leaves room for codes of up to
// 32 bits. Damaged bits read as literals give at most 8 a byte.
constexpr std::uint64_t kRealRunOutput = 64 * kConstantRun;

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

// Counts the output of the block the walk failed in up to the symbol that
// failed, refusing what the walk's own output refused.
class FailedOutput {
 public:
  explicit FailedOutput(std::uint64_t outStart) : produced_(outStart) {}
  void Symbol(std::uint64_t) {}
  void Literal(std::uint8_t) { ++produced_; }
  bool Copy(std::uint32_t length, std::uint32_t distance) {
    if (distance > produced_ || distance > kDeflateWindow) return false;
    produced_ += length;
    return true;
  }
  std::uint64_t produced() const { return produced_; }

 private:
  std::uint64_t produced_;
};

// Where no block's codes lead past the damage (it took the header of the
// block after it), the block the walk refused in is still kept as far as a
// witnessed walk's is (KeptBefore): up to kWitnessMargin of output before the
// first refusal, a copy the witness refused or a code that did not decode,
// which is how damaged bits show. A header that does not decode is refused at
// the end of the block before it, which holds the refusal then. Only within
// that block: a refusal less than the margin after its start may come from
// damage before it, read through a false end-of-block code. Gives the output
// kept and the block that holds its end; nothing where no output is kept so,
// or the walk ended otherwise (a block longer than any deflater writes shows
// no such point).
std::optional<std::pair<std::uint64_t, std::size_t>> KeptBeforeRefusal(BitReader& bits,
                                                                       const ForwardWalk& walk) {
  std::size_t holder = walk.recent.size() - 1;
  const WalkedBlock& last = walk.recent[holder];
  std::uint64_t refusedAt = walk.firstEvent;
  if (!walk.witnessed && !last.headerRead) {
    if (holder == 0) return std::nullopt;
    --holder;
    refusedAt = last.outStart;
  } else if (!walk.witnessed) {
    FailedOutput out(last.outStart);
    std::uint64_t end = 0;
    const BlockEnd how = DecodeBlock(bits, last.header, out, kMaxBlockSymbols, &end);
    if (how != BlockEnd::kBadCode && how != BlockEnd::kBadCopy) return std::nullopt;
    refusedAt = out.produced();
  }
  if (refusedAt < walk.recent[holder].outStart + kWitnessMargin) return std::nullopt;
  return std::make_pair(refusedAt - kWitnessMargin, holder);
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
  ForwardWalk walk = WalkForward(forwardBits, control);
  // Where the chain after the damage is searched from, when a run of
  // identical bytes places the damage.
  std::optional<std::uint64_t> runEndBit;
  if (walk.cleanPastWitness && !StopAsked(control)) {
    // The witness spoke in the first block, yet nothing fails to decode: a
    // run after that block is the damage, and copies the witness refuses
    // are the deflater's own habit.
    const std::uint64_t after = h.dataOffset + (walk.recent.back().endBit + 7) / 8;
    const auto run = FindConstantRuns(file, after, std::max(dataEnd, after));
    if (run) {
      BitReader again(file, h.dataOffset, dataLimit);
      const std::uint64_t runBit = (run->start - h.dataOffset) * 8;
      walk = WalkToDamage(again, runBit, runBit + 8 * kConstantRun, control);
      // Real deflate data holds such a run only as a stored block's bytes
      // or as copies of the longest kind, one after another; read that way
      // it is no damage, and the bytes before it are not to be called known
      // on its word.
      if (walk.spanStored || walk.spanOutput >= kRealRunOutput) return std::nullopt;
      runEndBit = (run->end - h.dataOffset) * 8;
    }
  }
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
      runEndBit ? *runEndBit
                : (walk.failed ? walk.recent.front() : walk.recent.back()).header.headerBit + 1;
  const std::uint64_t to = walk.recent.back().endBit + 8 * kSalvageSearchBytes;
  const auto chainStart = finder.FindChainStart(from, to, kSalvageSearchSymbols, takeBytes);
  SalvagePlan plan;
  plan.zlibLike = walk.zlibLike;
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
    // Where the noise ends only the witness can show.
    if (!resumed && plan.zlibLike && !(size && *size < plan.tailLength)) {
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
    // reading on through the damage may still find the way. Without the
    // witness, only a run of identical bytes marks where the damage lies.
    for (std::size_t i = walk.recent.size(); i-- > 0 && !plan.damage.insideBlock;) {
      if (walk.recent[i].header.headerBit < plan.chainStart) resume(i, !plan.zlibLike);
    }
  }
  if (!plan.damage.insideBlock) {
    plan.damage.resumeBit = plan.hasTail ? plan.chainStart : plan.streamEndBit;
    // A block whose codes lead to the chain holds the damage: a later block
    // of the walk is then garbage, however far it read.
    // Only the witness vouches for output a margin before a refusal: in a
    // stream it cannot judge, the garbage may run on far longer.
    const auto kept =
        picksUp || !plan.zlibLike ? std::nullopt : KeptBeforeRefusal(forwardBits, walk);
    if (kept && kept->first > plan.prefixLength) {
      plan.prefixLength = kept->first;
      plan.lostStartBit = walk.recent[kept->second].header.headerBit;
    }
  }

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

#include "recover/TailInference.h"

#include "recover/SalvageTail.h"
#include "recover/TrigramNarrowing.h"

namespace recover {
namespace {

// Rounds of inference over the tail: each fills what the contexts of the
// round before made certain.
constexpr int kInferenceRounds = 6;
// Times the contexts' rounds and the trigrams' narrowing take turns, each
// starting from what the other filled.
constexpr int kInferenceTurns = 4;
// Times narrowing starts again with contradicted positions left out.
constexpr int kNarrowingAttempts = 8;

enum class Rounds { kSettled, kContradicted, kStopped };
// Cells of the span held for the rounds, two bytes each (a byte, or
// kUnknownBase plus a lost position, below 2^16): the span and its last
// block. A span whose last block runs longer is decoded again each round.
constexpr std::size_t kHeldCells = 2 * kInferenceSpan;
constexpr std::size_t kIndexRun = 4096;

static_assert(kUnknownBase + kDeflateWindow <= 0x10000, "a cell is held in 16 bits");

}  // namespace

bool InferLost(BitReader& bits, const SalvagePlan& plan, const std::vector<std::uint32_t>& window,
               ContextIndex& index, LostPositions& lost, const StreamControl& control) {
  index.Reset();
  // The lost positions in order, then the tail: the sequence the output
  // runs through. Room for the most held is taken at once, so that only the
  // pages the tail fills are ever touched, and nothing is copied to grow it.
  std::vector<std::uint16_t> cells(window.begin(), window.end());
  cells.reserve(window.size() + kHeldCells);
  bool allHeld = true;
  // Runs of known bytes go to the index in bulk, which fetches ahead.
  std::vector<std::uint8_t> run;
  run.reserve(kIndexRun);
  const auto learn = [&] {
    index.Add(run.data(), run.size());
    run.clear();
  };
  if (!DecodeTail(
          bits, plan, window,
          [&](std::uint32_t cell) {
            if (cells.size() - window.size() < kHeldCells) {
              cells.push_back(static_cast<std::uint16_t>(cell));
            } else {
              allHeld = false;
            }
            if (cell >= kUnknownBase) {
              learn();
              index.Reset();
              return;
            }
            run.push_back(static_cast<std::uint8_t>(cell));
            if (run.size() == kIndexRun) learn();
          },
          control, nullptr, kInferenceSpan)) {
    return false;
  }
  learn();
  // A round constrains every lost position whose copy follows a context of
  // known or filled bytes, and checks the values already filled.
  const auto round = [&] {
    std::uint64_t context = 0;
    int run = 0;
    const auto onCell = [&](std::uint32_t cell) {
      int byte = cell < kUnknownBase ? static_cast<int>(cell) : -1;
      if (byte < 0) {
        const std::size_t id = cell - kUnknownBase;
        if (run >= ContextIndex::kContextBytes) lost.Constrain(id, index, context);
        if (lost.Known(id)) byte = lost.Value(id);
      }
      if (byte < 0) {
        run = 0;
        return;
      }
      context = (context << 8) | static_cast<std::uint64_t>(byte);
      if (run < ContextIndex::kContextBytes) ++run;
    };
    if (!allHeld) return DecodeTail(bits, plan, window, onCell, control, nullptr, kInferenceSpan);
    if (StopAsked(control)) return false;
    for (const std::uint16_t cell : cells) onCell(cell);
    return true;
  };
  // Rounds until nothing new is filled, then one that checks the last
  // values filled.
  const auto rounds = [&] {
    for (int r = 0; r < kInferenceRounds; ++r) {
      if (!round()) return Rounds::kStopped;
      if (lost.Contradicted()) return Rounds::kContradicted;
      if (lost.Settle() == 0) return Rounds::kSettled;
    }
    if (!round()) return Rounds::kStopped;
    return lost.Contradicted() ? Rounds::kContradicted : Rounds::kSettled;
  };
  Rounds end = rounds();
  if (end != Rounds::kSettled) {
    lost.Clear();
    return end != Rounds::kStopped;
  }
  // Where the contexts contradict a value the trigrams gave, the runs of
  // three that position stands in are left out and narrowing starts again
  // from what the contexts alone filled.
  const LostPositions fromContexts = lost;
  std::vector<bool> leftOut(kDeflateWindow);
  TrigramNarrowing narrowing(index.trigrams(), index.ngrams(), cells);
  for (int attempt = 0; attempt < kNarrowingAttempts; ++attempt) {
    for (int turn = 0; turn < kInferenceTurns; ++turn) {
      if (narrowing.Narrow(leftOut, lost) == 0) break;
      end = rounds();
      if (end != Rounds::kSettled) break;
    }
    if (end == Rounds::kSettled) return true;
    if (end == Rounds::kStopped) return false;
    for (const std::size_t id : lost.ContradictedPositions()) leftOut[id] = true;
    lost = fromContexts;
    end = Rounds::kSettled;
  }
  return true;
}

}  // namespace recover

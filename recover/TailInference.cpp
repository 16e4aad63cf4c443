#include "recover/TailInference.h"

#include "recover/SalvageTail.h"

namespace recover {
namespace {

// Rounds of inference over the tail: each fills what the contexts of the
// round before made certain.
constexpr int kInferenceRounds = 6;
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
  std::vector<std::uint16_t> held;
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
            if (held.size() < kHeldCells) {
              held.push_back(static_cast<std::uint16_t>(cell));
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
    for (const std::uint16_t cell : held) onCell(cell);
    return true;
  };
  for (int r = 0; r < kInferenceRounds; ++r) {
    if (!round()) return false;
    if (lost.Contradicted()) {
      lost.Clear();
      return true;
    }
    if (lost.Settle() == 0) return true;
  }
  // The last values were filled by the last round: one more checks them.
  if (!round()) return false;
  if (lost.Contradicted()) lost.Clear();
  return true;
}

}  // namespace recover

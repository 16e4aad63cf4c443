#include "recover/TailInference.h"

#include "recover/SalvageTail.h"

namespace recover {
namespace {

// Rounds of inference over the tail: each fills what the contexts of the
// round before made certain.
constexpr int kInferenceRounds = 6;

}  // namespace

bool InferLost(BitReader& bits, const SalvagePlan& plan, const std::vector<std::uint32_t>& window,
               ContextIndex& index, LostPositions& lost, const StreamControl& control) {
  index.Reset();
  if (!DecodeTail(
          bits, plan, window,
          [&](std::uint32_t cell) {
            if (cell < kUnknownBase) {
              index.Add(static_cast<std::uint8_t>(cell));
            } else {
              index.Reset();
            }
          },
          control, nullptr, kInferenceSpan)) {
    return false;
  }
  // A round constrains every lost position whose copy follows a context of
  // known or filled bytes, and checks the values already filled.
  const auto round = [&] {
    std::uint64_t context = 0;
    int run = 0;
    return DecodeTail(
        bits, plan, window,
        [&](std::uint32_t cell) {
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
        },
        control, nullptr, kInferenceSpan);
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

#pragma once
// Fills lost positions from the entry's own text in rounds over the tail:
// each round constrains the lost positions by the contexts their copies
// stand in and fills what those make certain.

#include <cstdint>
#include <vector>

#include "recover/BitReader.h"
#include "recover/DataStream.h"
#include "recover/LostByteInference.h"
#include "recover/SalvagePlan.h"

namespace recover {

// Output on each side of the lost span that inference learns from and
// looks at, so that its cost does not grow with the entry.
constexpr std::uint64_t kInferenceSpan = 4 * 1024 * 1024;

// Fills lost positions of the tail that starts with window (the index holds
// the known prefix); false when stopped.
bool InferLost(BitReader& bits, const SalvagePlan& plan, const std::vector<std::uint32_t>& window,
               ContextIndex& index, LostPositions& lost, const StreamControl& control);

}  // namespace recover

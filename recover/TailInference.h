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

// Fills lost positions of the tail that starts with window (the index holds
// the known prefix); false when stopped.
bool InferLost(BitReader& bits, const SalvagePlan& plan, const std::vector<std::uint32_t>& window,
               ContextIndex& index, LostPositions& lost, const StreamControl& control);

}  // namespace recover

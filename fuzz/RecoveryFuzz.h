#pragma once
// The output stage fed arbitrary archive bytes: the output goes into a
// scratch folder (in /dev/shm when there is one), emptied after each input,
// and what the stage promises about every output is checked.

#include <cstddef>
#include <cstdint>

namespace fuzz {

enum class RecoveryOutput { kRepair, kExtract };

void RunRecovery(const std::uint8_t* data, std::size_t size, RecoveryOutput output);

}  // namespace fuzz

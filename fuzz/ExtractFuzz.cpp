// Arbitrary bytes as an archive to extract.

#include "fuzz/RecoveryFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::RunRecovery(data, size, fuzz::RecoveryOutput::kExtract);
  return 0;
}

#pragma once
// Where compressed data holds a run of identical bytes: a zeroed or blanked
// sector. Real deflate data holds such runs only for output that is one byte
// repeated, where treating it as damage costs little.

#include <cstdint>
#include <optional>

#include "platform/ReadOnlyFile.h"

namespace recover {

// Identical bytes in a row that mark damaged compressed data.
constexpr std::uint64_t kConstantRun = 16;

struct ConstantRun {
  std::uint64_t start = 0;  // archive offsets
  std::uint64_t end = 0;
};

// From the first run's start to the last run's end in [begin, end).
std::optional<ConstantRun> FindConstantRuns(platform::ReadOnlyFile& file, std::uint64_t begin,
                                            std::uint64_t end);

}  // namespace recover

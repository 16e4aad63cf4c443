#include "recover/ConstantRun.h"

#include <algorithm>
#include <vector>

namespace recover {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

std::optional<ConstantRun> FindConstantRuns(platform::ReadOnlyFile& file, std::uint64_t begin,
                                            std::uint64_t end) {
  std::vector<std::uint8_t> chunk(kReadChunk);
  std::optional<ConstantRun> found;
  std::uint64_t run = 0;
  int last = -1;
  for (std::uint64_t at = begin; at < end;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - at));
    const std::size_t got = file.ReadAt(at, chunk.data(), want);
    for (std::size_t i = 0; i < got; ++i) {
      run = chunk[i] == last ? run + 1 : 1;
      last = chunk[i];
      if (run < kConstantRun) continue;
      const std::uint64_t runEnd = at + i + 1;
      if (!found) found = ConstantRun{runEnd - run, runEnd};
      found->end = runEnd;
    }
    if (got < want) break;
    at += got;
  }
  return found;
}

}  // namespace recover

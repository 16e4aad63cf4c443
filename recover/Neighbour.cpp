#include "recover/Neighbour.h"

#include <algorithm>

namespace recover {
namespace {

// Candidates inside damaged data are mostly chance signatures that fail at
// once; a few tries find the real next entry, and bound what a file dense
// with signatures costs.
constexpr int kMostTried = 8;

}  // namespace

std::uint64_t FirstVerifiedNeighbour(const Evidence& evidence, std::uint64_t from, std::uint64_t to,
                                     const std::function<bool(std::uint64_t)>& verifies) {
  if (evidence.signatures == nullptr || to <= from) return 0;
  const auto& headers = evidence.signatures->headers;
  auto at = std::upper_bound(headers.begin(), headers.end(), from);
  for (int tried = 0; at != headers.end() && *at < to; ++at, ++tried) {
    if (tried == kMostTried || verifies(*at)) return *at;
  }
  return 0;
}

}  // namespace recover

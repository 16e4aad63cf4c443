#include "recover/OverlappingHeader.h"

#include <algorithm>

namespace recover {

bool IsOverlappingChance(const CheckedEntry& checked, const Evidence& evidence) {
  const LocalHeader& h = checked.header;
  if (checked.state != EntryState::kDamaged || evidence.signatures == nullptr ||
      h.dataOffset <= h.headerOffset || checked.bytesRecovered >= h.dataOffset - h.headerOffset) {
    return false;
  }
  const std::vector<std::uint64_t>& headers = evidence.signatures->headers;
  const auto next = std::upper_bound(headers.begin(), headers.end(), h.headerOffset);
  return next != headers.end() && *next < h.dataOffset;
}

}  // namespace recover

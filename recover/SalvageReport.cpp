#include "recover/SalvageReport.h"

namespace recover {
namespace {

std::string Ranges(const RangeList& list) {
  std::string text;
  for (const ByteRange& r : list.first) {
    if (!text.empty()) text += ", ";
    text += std::to_string(r.offset) + "+" + std::to_string(r.length);
  }
  if (list.count > list.first.size()) {
    text += " and " + std::to_string(list.count - list.first.size()) + " more";
  }
  return text;
}

}  // namespace

void RangeList::Add(std::uint64_t offset, std::uint64_t length) {
  if (length == 0) return;
  bytes += length;
  if (count > 0 && offset == end) {
    end += length;
    if (count <= kKept) first.back().length += length;
    return;
  }
  ++count;
  end = offset + length;
  if (first.size() < kKept) first.push_back({offset, length});
}

std::string DescribeSalvage(const SalvageReport& r) {
  std::string text = "salvaged: first " + std::to_string(r.knownPrefix) +
                     " bytes known; compressed bytes " + std::to_string(r.lostStart) + "-" +
                     std::to_string(r.lostEnd) + " lost; " + std::to_string(r.salvagedAfter) +
                     " of " + std::to_string(r.tailLength) + " bytes after them known";
  text += r.placed
              ? ", placed at their offsets from " + std::to_string(r.tailOffset)
              : ", written from " + std::to_string(r.tailOffset) + " after a gap of unknown length";
  if (r.unknown.count > 0) {
    text += "; " + std::to_string(r.unknown.bytes) + " bytes unknown (written as 0) in " +
            std::to_string(r.unknown.count) + " ranges: " + Ranges(r.unknown);
  }
  if (r.inferred.count > 0) {
    text += "; " + std::to_string(r.inferred.bytes) + " bytes inferred in " +
            std::to_string(r.inferred.count) + " ranges: " + Ranges(r.inferred);
  }
  if (r.rebuilt) text += "; rebuilt: the CRC-32 matches";
  return text;
}

}  // namespace recover

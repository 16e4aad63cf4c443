#include "cli/SalvageJson.h"

namespace cli {
namespace {

std::string Ranges(const recover::RangeList& list) {
  std::string j = "{\"bytes\":" + std::to_string(list.bytes) +
                  ",\"ranges\":" + std::to_string(list.count) + ",\"first\":[";
  for (std::size_t i = 0; i < list.first.size(); ++i) {
    if (i > 0) j += ",";
    j += "[" + std::to_string(list.first[i].offset) + "," + std::to_string(list.first[i].length) +
         "]";
  }
  return j + "]}";
}

}  // namespace

std::string SalvageJson(const std::optional<recover::SalvageReport>& salvage) {
  if (!salvage) return "null";
  const recover::SalvageReport& s = *salvage;
  const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  std::string j = "{\"known_prefix\":" + std::to_string(s.knownPrefix);
  j += ",\"lost_start\":" + std::to_string(s.lostStart);
  j += ",\"lost_end\":" + std::to_string(s.lostEnd);
  j += ",\"tail_offset\":" + std::to_string(s.tailOffset);
  j += ",\"placed\":" + flag(s.placed);
  j += ",\"tail_length\":" + std::to_string(s.tailLength);
  j += ",\"salvaged_after\":" + std::to_string(s.salvagedAfter);
  j += ",\"unknown\":" + Ranges(s.unknown);
  j += ",\"inferred\":" + Ranges(s.inferred);
  j += ",\"rebuilt\":" + flag(s.rebuilt);
  return j + "}";
}

}  // namespace cli

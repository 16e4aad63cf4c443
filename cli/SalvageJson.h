#pragma once
// The salvage of a damaged deflate entry as a JSON object.

#include <optional>
#include <string>

#include "recover/SalvageReport.h"

namespace cli {

// {"known_prefix","lost_start","lost_end","tail_offset","placed",
// "tail_length","salvaged_after","unknown":{"bytes","ranges","first":
// [[offset,length],...]},"inferred":{...},"rebuilt"}, or null.
std::string SalvageJson(const std::optional<recover::SalvageReport>& salvage);

}  // namespace cli

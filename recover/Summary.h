#pragma once
// The plain-text summary of one archive's output, as written beside it.

#include <string>

#include "recover/Recovery.h"

namespace recover {

enum class OutputKind { kRepair, kExtract };

std::string FormatSummary(const ArchiveReport& report, OutputKind kind);

// The lines of the summary that count and list the unclaimed spans.
std::string UnclaimedText(const ArchiveReport& report);
// One line per state and reason of the entries not listed one by one, each
// line starting with indent.
std::string UnlistedText(const ArchiveReport& report, const std::string& indent);

}  // namespace recover

#pragma once
// The plain-text summary of one archive's output, as written beside it.

#include <string>

#include "recover/Recovery.h"

namespace recover {

enum class OutputKind { kRepair, kExtract };

std::string FormatSummary(const ArchiveReport& report, OutputKind kind);

}  // namespace recover

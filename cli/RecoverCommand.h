#pragma once
// `ziprepair repair` and `ziprepair extract`: scans each archive with the
// chosen mode's engine, then writes a repaired archive or extracts the
// entries found, verifying every one.

#include "cli/Arguments.h"

namespace cli {

extern const char kRepairUsage[];
extern const char kExtractUsage[];

// Return the exit status; throw UsageError for a wrong command line.
int RunRepairCommand(const Args& args);
int RunExtractCommand(const Args& args);

}  // namespace cli

#pragma once
// `ziprepair list`: scans each archive and prints the entries found.

#include "cli/Arguments.h"

namespace cli {

extern const char kListUsage[];

// Returns the exit status; throws UsageError for a wrong command line.
int RunListCommand(const Args& args);

}  // namespace cli

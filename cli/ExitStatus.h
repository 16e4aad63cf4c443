#pragma once
// Process exit statuses shared by every command.

namespace cli {

constexpr int kExitOk = 0;       // every archive was handled
constexpr int kExitFailure = 1;  // at least one archive could not be handled
constexpr int kExitUsage = 2;    // the command line was wrong; nothing was done

}  // namespace cli

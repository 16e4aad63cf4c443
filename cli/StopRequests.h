#pragma once
// The requests that end a run early: SIGINT, SIGTERM and SIGHUP on POSIX;
// Ctrl-C, Ctrl-Break and closing the console on Windows. Each sets the flag
// the engines poll to 0, so that the run removes its unfinished file and
// writes its report as stopped rather than dying midway.

#include <atomic>
#include <cstdint>

namespace cli {

class StopRequests {
 public:
  // Points the handlers at running (which must outlive this object).
  explicit StopRequests(std::atomic<std::int32_t>& running);
  // Restores the default handling; on Windows a console close that arrived
  // meanwhile is let go only now, once the work is wrapped up.
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;
};

}  // namespace cli

#include "cli/StopRequests.h"

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace cli {
namespace {

std::atomic<std::int32_t>* target = nullptr;

#ifdef _WIN32
HANDLE wrappedUp = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (target != nullptr) *target = 0;
  // Windows ends the process once this returns from a close, logoff or
  // shutdown event: wait (within the few seconds it grants) for the run to
  // remove its unfinished file and write its report.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    WaitForSingleObject(wrappedUp, 4500);
  }
  return TRUE;
}
#else
extern "C" void OnStopSignal(int) {
  if (target != nullptr) *target = 0;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

}  // namespace

StopRequests::StopRequests(std::atomic<std::int32_t>& running) {
  target = &running;
#ifdef _WIN32
  wrappedUp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  for (int number : kStopSignals) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
  }
#endif
}

StopRequests::~StopRequests() {
#ifdef _WIN32
  SetEvent(wrappedUp);
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  CloseHandle(wrappedUp);
  wrappedUp = nullptr;
#else
  for (int number : kStopSignals) std::signal(number, SIG_DFL);
#endif
  target = nullptr;
}

}  // namespace cli

#pragma once
// The one way the program starts a worker: normal priority, default stack,
// running at once; the start is checked. The handle is kept so that the
// owner can wait for the worker's end while still pumping messages.

#include <windows.h>

namespace ui {

class WorkerThread {
 public:
  using Procedure = unsigned(WINAPI*)(void* argument);

  WorkerThread() = default;
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // False when the system could not start the thread, or one still runs.
  bool Start(Procedure procedure, void* argument);
  bool IsRunning() const;
  // Waits for the worker's end, handling this thread's messages meanwhile so
  // that the worker's synchronous sends are served.
  void WaitPumping();

 private:
  HANDLE m_hThread = nullptr;
};

}  // namespace ui

/*
 * Runs one worker thread at a time and waits for it while still handling this thread's messages.
 */
#include "ui/Thread.h"

#include <process.h>

#include "ui/Dialog.h"

namespace ui {

WorkerThread::~WorkerThread() {
  WaitPumping();
  if (m_hThread) CloseHandle(m_hThread);
}

bool WorkerThread::Start(Procedure procedure, void* argument) {
  if (IsRunning()) return false;
  // Closes a finished thread's handle before the new one starts.
  if (m_hThread) CloseHandle(m_hThread);
  m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, procedure, argument, 0, nullptr));
  return m_hThread != nullptr;
}

bool WorkerThread::IsRunning() const {
  return m_hThread && WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT;
}

void WorkerThread::WaitPumping() {
  while (m_hThread &&
         MsgWaitForMultipleObjects(1, &m_hThread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
    if (!PumpPending()) {
      // A quit is on its way; serve only the worker's sends from here on.
      while (MsgWaitForMultipleObjects(1, &m_hThread, FALSE, INFINITE, QS_SENDMESSAGE) !=
             WAIT_OBJECT_0) {
        MSG msg;
        // PM_QS_SENDMESSAGE delivers pending sent messages and removes nothing from the queue, so
        // a worker blocked in SendMessage to this thread can finish.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      }
      return;
    }
  }
}

}  // namespace ui

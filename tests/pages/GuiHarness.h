#pragma once
// Drives pages in-process: presses controls by id, reads their state back,
// and answers message boxes and system dialogs through the window layer's
// seams.

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ui/MessageBox.h"

namespace gui_test {

// Records every message box and answers from a queue (IDOK when empty).
// Workers show boxes too, so both sides lock.
class ScriptedBoxes {
 public:
  ScriptedBoxes();
  ~ScriptedBoxes();
  void Answer(int button, bool checked = false) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back({button, checked});
  }
  std::vector<ui::MessageBoxRequest> Seen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }

 private:
  mutable std::mutex m_mutex;
  std::deque<ui::MessageBoxAnswer> m_answers;
  std::vector<ui::MessageBoxRequest> m_seen;
};

// Clicks a control as the user would (BM_CLICK) and handles what follows.
void Press(HWND dialog, int id);
// Posts a key-down to a control and runs it through the program's pump.
void PressKey(HWND dialog, int id, WPARAM key);
std::wstring Text(HWND window);
std::wstring ItemText(HWND dialog, int id);
bool IsVisible(HWND dialog, int id);
bool IsEnabled(HWND dialog, int id);
bool IsChecked(HWND dialog, int id);
// True when a WM_QUIT is waiting in this thread's queue (it is removed).
bool TakeQuit();

// Runs `steps` one after another, each on its own timer tick while a modal
// box of this thread runs; each gets the box's window. Returns how many ran.
class ModalScript {
 public:
  using Step = std::function<void(HWND box)>;
  explicit ModalScript(std::vector<Step> steps);
  ~ModalScript();
  int StepsRun() const { return m_nextStep; }

 private:
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
  std::vector<Step> m_steps;
  int m_nextStep = 0;
  UINT_PTR m_timer;
};

// A folder of its own under the system's temporary folder, removed with
// everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::wstring& Path() const { return m_path; }  // ends in a backslash
  std::wstring MakeFile(const std::wstring& name, const std::string& content = "x") const;
  std::wstring MakeFolder(const std::wstring& name) const;

 private:
  std::wstring m_path;
};

// Points the user's temporary folder (TMP) at another folder until Restore()
// puts back what was there, or takes TMP away again if it was not set.
class TmpOverride {
 public:
  void PointAt(const std::wstring& folder);
  void Restore();

 private:
  bool m_hadTmp = false;
  std::wstring m_oldTmp;
};

bool Exists(const std::wstring& path);

}  // namespace gui_test

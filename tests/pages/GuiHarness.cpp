#include "tests/pages/GuiHarness.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include "ui/Dialog.h"

namespace gui_test {

namespace {
// The common controls every page uses, registered once as the program does.
class ControlsEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
  }
};
testing::Environment* const g_controls = testing::AddGlobalTestEnvironment(new ControlsEnvironment);
}  // namespace

ScriptedBoxes::ScriptedBoxes() {
  ui::SetMessageBoxHook([this](const ui::MessageBoxRequest& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seen.push_back(request);
    if (m_answers.empty()) return ui::MessageBoxAnswer{IDOK};
    ui::MessageBoxAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
  });
}

ScriptedBoxes::~ScriptedBoxes() { ui::SetMessageBoxHook(nullptr); }

void Press(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  ASSERT_NE(control, nullptr) << "no control " << id;
  SendMessageW(control, BM_CLICK, 0, 0);
  ui::PumpPending();
}

void PressKey(HWND dialog, int id, WPARAM key) {
  HWND control = GetDlgItem(dialog, id);
  ASSERT_NE(control, nullptr) << "no control " << id;
  SetFocus(control);
  PostMessageW(control, WM_KEYDOWN, key, 1);
  PostMessageW(control, WM_KEYUP, key, 0xC0000001);
  ui::PumpPending();
}

std::wstring Text(HWND window) {
  wchar_t buffer[1024] = {};
  GetWindowTextW(window, buffer, 1024);
  return buffer;
}

std::wstring ItemText(HWND dialog, int id) { return Text(GetDlgItem(dialog, id)); }
bool IsVisible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
bool IsEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

bool TakeQuit() {
  MSG msg;
  return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

namespace {
ModalScript* g_script = nullptr;

BOOL CALLBACK FindModal(HWND hwnd, LPARAM result) {
  if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    if (lstrcmpW(cls, L"#32770") == 0) {
      *reinterpret_cast<HWND*>(result) = hwnd;
      return FALSE;
    }
  }
  return TRUE;
}
}  // namespace

ModalScript::ModalScript(std::vector<Step> steps)
    : m_steps(std::move(steps)), m_timer(SetTimer(nullptr, 0, 50, &ModalScript::OnTimer)) {
  g_script = this;
}

ModalScript::~ModalScript() {
  KillTimer(nullptr, m_timer);
  g_script = nullptr;
}

void CALLBACK ModalScript::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
  ModalScript* self = g_script;
  if (!self || self->m_nextStep >= static_cast<int>(self->m_steps.size())) return;
  HWND box = GetActiveWindow();
  wchar_t cls[16] = {};
  GetClassNameW(box, cls, 16);
  if (!box || lstrcmpW(cls, L"#32770") != 0) {
    box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindModal, reinterpret_cast<LPARAM>(&box));
  }
  if (!box) return;
  const int step = self->m_nextStep++;
  self->m_steps[step](box);
}

ScratchFolder::ScratchFolder() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  static int counter = 0;
  m_path = std::wstring(temp) + L"qzr-gui-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter) + L"\\";
  CreateDirectoryW(m_path.c_str(), nullptr);
}

namespace {
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + name;
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTree(path + L"\\");
        RemoveDirectoryW(path.c_str());
      } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(path.c_str());
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
}
}  // namespace

ScratchFolder::~ScratchFolder() {
  RemoveTree(m_path);
  RemoveDirectoryW(m_path.c_str());
}

std::wstring ScratchFolder::MakeFile(const std::wstring& name, const std::string& content) const {
  const std::wstring path = m_path + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
  return path;
}

std::wstring ScratchFolder::MakeFolder(const std::wstring& name) const {
  const std::wstring path = m_path + name;
  CreateDirectoryW(path.c_str(), nullptr);
  return path;
}

void TmpOverride::PointAt(const std::wstring& folder) {
  wchar_t old[MAX_PATH] = {};
  m_hadTmp = GetEnvironmentVariableW(L"TMP", old, MAX_PATH) > 0;
  m_oldTmp = old;
  SetEnvironmentVariableW(L"TMP", folder.c_str());
}

void TmpOverride::Restore() {
  SetEnvironmentVariableW(L"TMP", m_hadTmp ? m_oldTmp.c_str() : nullptr);
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace gui_test

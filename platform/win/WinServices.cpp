/*
 * Thin Windows wrappers: the temporary folder, the program's own folder, a path test, a shell
 * open, a named mutex guard and a directory search.
 */
#include "platform/win/WinServices.h"

#include <shellapi.h>

namespace platform {

std::wstring TempPath() {
  wchar_t buffer[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, buffer);
  return buffer;
}

std::wstring ModuleFolder() {
  wchar_t buffer[520] = {};
  GetModuleFileNameW(nullptr, buffer, 520);
  std::wstring path = buffer;
  // With no backslash, npos + 1 wraps to 0 and the result is empty. "C:\app\x.exe" gives
  // "C:\app\".
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

bool PathExists(const std::wstring& path) {
  return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

HINSTANCE ShellOpen(HWND owner, const std::wstring& target) {
  return ShellExecuteW(owner, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

SingleInstanceGuard::SingleInstanceGuard(const wchar_t* name)
    : m_hMutex(CreateMutexW(nullptr, FALSE, name)), m_dwLastError(GetLastError()) {}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (m_hMutex) CloseHandle(m_hMutex);
}

bool FileFinder::FindFirst(const std::wstring& pattern) {
  Close();
  m_hFind = FindFirstFileW(pattern.c_str(), &m_data);
  return m_hFind != INVALID_HANDLE_VALUE;
}

bool FileFinder::FindNext() {
  // With no search open, FindNext returns false and never calls the system.
  return m_hFind != INVALID_HANDLE_VALUE && FindNextFileW(m_hFind, &m_data);
}

FoundEntry FileFinder::Current() const { return {m_data.cFileName, m_data.dwFileAttributes}; }

void FileFinder::Close() {
  if (m_hFind != INVALID_HANDLE_VALUE) FindClose(m_hFind);
  // Resetting the handle makes a second Close do nothing.
  m_hFind = INVALID_HANDLE_VALUE;
}

}  // namespace platform

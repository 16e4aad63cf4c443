#pragma once
// Windows services the application shell needs beyond the engines' file
// layer: the temporary folder, the single-instance guard, the shell's "open"
// and a folder walk that reports each entry with its attributes.

#include <windows.h>

#include <string>

namespace platform {

// The user's temporary folder as the system reports it (GetTempPath into a
// zero-filled buffer of MAX_PATH characters); empty when the system has none.
std::wstring TempPath();

// Folder of the running executable, ending in a backslash.
std::wstring ModuleFolder();

// True when a file or folder of that name exists; an empty name never does.
bool PathExists(const std::wstring& path);

// Asks the shell to open a file or address in a normal window; the result is
// the shell's, which callers may ignore.
HINSTANCE ShellOpen(HWND owner, const std::wstring& target);

// A named mutex created at construction and closed at destruction; never
// waited on or owned. AlreadyExisted() tells whether another process made it
// first.
class SingleInstanceGuard {
 public:
  explicit SingleInstanceGuard(const wchar_t* name);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  DWORD LastError() const { return m_dwLastError; }
  bool AlreadyExisted() const { return m_dwLastError == ERROR_ALREADY_EXISTS; }

 private:
  HANDLE m_hMutex;
  DWORD m_dwLastError;
};

// One entry of a folder listing.
struct FoundEntry {
  std::wstring name;  // the entry's own name, without its folder
  DWORD attributes;
  bool IsDirectory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  // A symbolic link, junction or other reparse point: never to be entered.
  bool IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
  bool IsDots() const { return name == L"." || name == L".."; }
};

// Walks the entries that match a pattern such as "C:\dir\*.*".
class FileFinder {
 public:
  FileFinder() = default;
  ~FileFinder() { Close(); }
  FileFinder(const FileFinder&) = delete;
  FileFinder& operator=(const FileFinder&) = delete;

  // False when nothing matches or the folder cannot be read.
  bool FindFirst(const std::wstring& pattern);
  // Moves to the next entry; false when there is none left.
  bool FindNext();
  FoundEntry Current() const;
  void Close();

 private:
  HANDLE m_hFind = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW m_data{};
};

}  // namespace platform

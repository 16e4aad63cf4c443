#include "pages/Destination.h"

#include <windows.h>
// needs the declarations of windows.h before it
#include <shlobj.h>
#include <shlwapi.h>

#include <cwctype>

namespace {

// A full path: "X:\..." or "\\server\share\...", with no character that a
// Windows file name cannot hold and no ":" after the drive.
bool IsWellFormed(const std::wstring& path) {
  const bool drive = path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' &&
                     (path[2] == L'\\' || path[2] == L'/');
  const bool unc = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
  if (!drive && !unc) return false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const wchar_t c = path[i];
    if (c < 32 || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' || c == L'*') {
      return false;
    }
    if (c == L':' && i != 1) return false;
  }
  return true;
}

bool CanWriteIn(const std::wstring& folder) {
  wchar_t name[MAX_PATH + 1] = {};
  if (folder.size() + 14 > MAX_PATH || !GetTempFileNameW(folder.c_str(), L"qzr", 0, name)) {
    // A long folder: try one name of our own.
    const std::wstring probe =
        folder + (folder.back() == L'\\' ? L"" : L"\\") + L".quenda-write-test.tmp";
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
  }
  DeleteFileW(name);
  return true;
}

}  // namespace

std::wstring TrimmedPath(const std::wstring& path) {
  std::size_t begin = 0, end = path.size();
  while (begin < end && std::iswspace(path[begin])) ++begin;
  while (end > begin && std::iswspace(path[end - 1])) --end;
  return path.substr(begin, end - begin);
}

DestinationState CheckDestination(const std::wstring& path) {
  if (path.empty()) return DestinationState::kEmpty;
  if (!IsWellFormed(path)) return DestinationState::kMalformed;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? DestinationState::kMissing
               : DestinationState::kMalformed;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DestinationState::kNotFolder;
  return CanWriteIn(path) ? DestinationState::kUsable : DestinationState::kUnwritable;
}

bool CreateDestination(const std::wstring& path) {
  const int result = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
  return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS;
}

#include <windows.h>

#include <algorithm>
#include <utility>

#include "recover/FolderHandle.h"
#include "recover/SystemReason.h"
#include "recover/WriteError.h"

namespace recover {
namespace {

// Listing access makes the share mode count: a handle with attribute access
// alone would not keep others from renaming or removing the folder. Without
// FILE_SHARE_DELETE nobody can, while the handle is held.
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

[[noreturn]] void Refuse(const char* what, const platform::PathString& path, DWORD code) {
  throw PathError(what + platform::PathToUtf8(path) + ": " + SystemReason(code));
}

// The names come from safe path parts; one with a separator would walk
// further than the folder it is made in.
void CheckName(const FolderHandle& folder, const std::string& name) {
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." ||
      name == "..") {
    Refuse("not a name of its own in ", folder.path(), ERROR_INVALID_NAME);
  }
}

// The full path of a path as the user named it, in the "\\?\" form that the
// system takes literally and at any length.
std::wstring LongForm(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Where the open folder really is, links resolved: the path the children
// are made under, which a link retargeted later cannot change.
std::wstring FinalPath(HANDLE folder) {
  const DWORD needed = GetFinalPathNameByHandleW(folder, nullptr, 0, VOLUME_NAME_DOS);
  if (needed == 0) return {};
  std::wstring path(needed, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(folder, path.data(), needed, VOLUME_NAME_DOS);
  if (length == 0 || length >= needed) return {};
  path.resize(length);
  while (path.size() > 7 && path.back() == L'\\') path.pop_back();
  return path;
}

bool IsPlainFolder(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

platform::PathString PathFromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

FolderHandle::~FolderHandle() { Close(); }

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, nullptr)),
      systemPath_(std::move(other.systemPath_)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, nullptr);
    systemPath_ = std::move(other.systemPath_);
  }
  return *this;
}

void FolderHandle::Close() {
  if (handle_) CloseHandle(handle_);
  handle_ = nullptr;
}

bool FolderHandle::OpenNamed(const platform::PathString& path, std::string* error) {
  Close();
  HANDLE h = CreateFileW(LongForm(path).c_str(), kFolderAccess, kFolderSharing, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = SystemReason(GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  std::wstring final = FinalPath(h);
  if (!GetFileInformationByHandle(h, &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || final.empty()) {
    CloseHandle(h);
    if (error) *error = SystemReason(ERROR_DIRECTORY);
    return false;
  }
  handle_ = h;
  path_ = path;
  systemPath_ = std::move(final);
  Opened();
  return true;
}

std::wstring FolderHandle::SystemPathOf(const std::string& name) const {
  return systemPath_ + L"\\" + PathFromUtf8(name);
}

FolderHandle::Child FolderHandle::OpenChild(const std::string& name, FolderHandle& child) const {
  CheckName(*this, name);
  const std::wstring system = SystemPathOf(name);
  // A name taken by something we may not open is still a taken name.
  const DWORD attributes = GetFileAttributesW(system.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Child::kMissing;
    Refuse("cannot open the folder ", PathOf(name), code);
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return Child::kNotAFolder;
  }
  // The reparse point itself, were one put there since: then it is seen as
  // no folder, and never followed.
  HANDLE h = CreateFileW(system.c_str(), kFolderAccess, kFolderSharing, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Child::kMissing;
    Refuse("cannot open the folder ", PathOf(name), code);
  }
  if (!IsPlainFolder(h)) {
    CloseHandle(h);
    return Child::kNotAFolder;
  }
  child.Close();
  child.handle_ = h;
  child.path_ = PathOf(name);
  child.systemPath_ = system;
  child.Opened();
  return Child::kOpened;
}

bool FolderHandle::MakeChild(const std::string& name) const {
  CheckName(*this, name);
  if (CreateDirectoryW(SystemPathOf(name).c_str(), nullptr)) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return false;
  Refuse("cannot create the folder ", PathOf(name), code);
}

bool FolderHandle::Has(const std::string& name) const {
  return GetFileAttributesW(SystemPathOf(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void FolderHandle::RemoveEmptyFolder(const std::string& name) const {
  RemoveDirectoryW(SystemPathOf(name).c_str());
}

bool FolderHandle::StampChildFolder(const std::string& name, std::int64_t unixTime, bool,
                                    std::uint32_t) const {
  if (unixTime <= -11644473600LL) return false;
  HANDLE folder =
      CreateFileW(SystemPathOf(name).c_str(), FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  // 100 ns ticks since 1601.
  const std::uint64_t ticks = static_cast<std::uint64_t>(unixTime + 11644473600LL) * 10000000ull;
  FILETIME utc;
  utc.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  const bool done = SetFileTime(folder, nullptr, nullptr, &utc) != 0;
  CloseHandle(folder);
  return done;
}

bool FolderHandle::MakesLinks() { return false; }

std::size_t FolderHandle::MostHeld() { return kMostHeldFolders; }

bool FolderHandle::MakeLink(const std::string& name, const std::string&) const {
  throw PathError("links are written as files here: " + platform::PathToUtf8(PathOf(name)));
}

}  // namespace recover

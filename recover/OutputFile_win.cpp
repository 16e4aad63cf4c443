#include <windows.h>

#include <atomic>

#include "platform/Path.h"
#include "recover/OutputFile.h"

namespace recover {
namespace {

std::atomic<unsigned> tempCounter{0};

std::string SystemReason(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring reason = text ? text : L"";
  if (text) LocalFree(text);
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                             reason.back() == L'.' || reason.back() == L' ')) {
    reason.pop_back();
  }
  if (reason.empty()) return "system error " + std::to_string(code);
  return platform::PathToUtf8(reason);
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

platform::PathString JoinPath(const platform::PathString& folder, const std::string& utf8Name) {
  if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') {
    return folder + PathFromUtf8(utf8Name);
  }
  return folder + L"\\" + PathFromUtf8(utf8Name);
}

bool PathExists(const platform::PathString& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const platform::PathString& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A link to a folder carries the folder attribute itself.
bool IsDirectoryOrLinkToOne(const platform::PathString& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeDirectory(const platform::PathString& path, std::string* error) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  if (error) *error = SystemReason(GetLastError());
  return false;
}

void RemoveFile(const platform::PathString& path) { DeleteFileW(path.c_str()); }

void RemoveEmptyDirectory(const platform::PathString& path) { RemoveDirectoryW(path.c_str()); }

void OutputFile::Create(const platform::PathString& folder) {
  for (;;) {
    tempPath_ = JoinPath(folder, ".qzr-" + std::to_string(GetCurrentProcessId()) + "-" +
                                     std::to_string(tempCounter++) + ".tmp");
    HANDLE h = CreateFileW(tempPath_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = h;
      break;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      tempPath_.clear();
      throw PathError("cannot create a file in " + platform::PathToUtf8(folder) + ": " +
                       SystemReason(code));
    }
  }
  StartEmpty();
}

void OutputFile::Flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(buffer_.size() - done);
    if (!WriteFile(handle_, buffer_.data() + done, want, &n, nullptr) || n == 0) {
      Fail(SystemReason(GetLastError()));
    }
    done += n;
  }
  buffer_.clear();
}

void OutputFile::Finish() {
  Flush();
  if (hasTime_) {
    FILETIME local, utc;
    if (DosDateTimeToFileTime(dosDate_, dosTime_, &local) &&
        LocalFileTimeToFileTime(&local, &utc)) {
      SetFileTime(handle_, nullptr, nullptr, &utc);
    }
  }
  HANDLE h = handle_;
  handle_ = nullptr;
  if (!CloseHandle(h)) {
    const std::string reason = SystemReason(GetLastError());
    Discard();
    throw WriteError(reason);
  }
}

bool OutputFile::RenameNoReplace(const platform::PathString& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
  if (MoveFileExW(tempPath_.c_str(), to.c_str(), 0)) {
    tempPath_.clear();
    return true;
  }
  return false;
}

void OutputFile::Discard() {
  if (handle_) CloseHandle(handle_);
  handle_ = nullptr;
  if (!tempPath_.empty()) DeleteFileW(tempPath_.c_str());
  tempPath_.clear();
  buffer_.clear();
}

}  // namespace recover

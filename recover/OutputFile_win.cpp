#include <windows.h>

#include <atomic>

#include "platform/Path.h"
#include "recover/OutputFile.h"
#include "recover/SystemReason.h"

namespace recover {
namespace {

std::atomic<unsigned> tempCounter{0};

// Set only once the file has its name: a read-only temporary file could not
// be removed by the clean-up of a failed commit.
void ApplyDosAttributes(const std::wstring& path, std::uint32_t attributes) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const DWORD wanted = static_cast<DWORD>(attributes) & kKept;
  if (wanted == 0) return;
  const DWORD current = GetFileAttributesW(path.c_str());
  if (current == INVALID_FILE_ATTRIBUTES) return;
  SetFileAttributesW(path.c_str(), (current & ~FILE_ATTRIBUTE_NORMAL) | wanted);
}

}  // namespace

void OutputFile::CreateTemporary() {
  const FolderHandle& folder = *folder_;
  for (;;) {
    tempName_ = ".qzr-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(tempCounter++) + ".tmp";
    // CREATE_NEW makes a file of its own, never one through a link.
    HANDLE h = CreateFileW(folder.SystemPathOf(tempName_).c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = h;
      break;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      tempName_.clear();
      throw PathError("cannot create a file in " + platform::PathToUtf8(folder.path()) + ": " +
                      SystemReason(code));
    }
  }
}

bool OutputFile::CreateWhole(const std::string& name) {
  const std::wstring path = folder_->SystemPathOf(name);
  // CREATE_NEW fails on any name that is taken, a link's included.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = h;
  deferred_ = false;
  tempName_ = name;
  Finish();
  tempName_.clear();
  ApplyDosAttributes(path, dosAttributes_);
  return true;
}

void OutputFile::WriteOut(const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(size - done);
    if (!WriteFile(handle_, data + done, want, &n, nullptr) || n == 0) {
      Fail(SystemReason(GetLastError()));
    }
    done += n;
  }
}

void OutputFile::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN)) Fail(SystemReason(GetLastError()));
  WriteOut(data, size);
  at.QuadPart = 0;
  if (!SetFilePointerEx(handle_, at, nullptr, FILE_END)) Fail(SystemReason(GetLastError()));
}

void OutputFile::CutTo(std::uint64_t length) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) {
    Fail(SystemReason(GetLastError()));
  }
}

void OutputFile::Finish() {
  Flush();
  if (hasUnixTime_) {
    // 100 ns ticks since 1601.
    const std::uint64_t ticks = static_cast<std::uint64_t>(unixTime_ + 11644473600LL) * 10000000ull;
    FILETIME utc;
    utc.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    if (unixTime_ > -11644473600LL) SetFileTime(handle_, nullptr, nullptr, &utc);
  } else if (hasTime_) {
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

bool OutputFile::RenameNoReplace(const std::string& name) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken,
  // by a link as well.
  if (MoveFileExW(folder_->SystemPathOf(tempName_).c_str(), folder_->SystemPathOf(name).c_str(),
                  0)) {
    tempName_.clear();
    ApplyDosAttributes(folder_->SystemPathOf(name), dosAttributes_);
    return true;
  }
  return false;
}

void OutputFile::Discard() {
  if (handle_) CloseHandle(handle_);
  handle_ = nullptr;
  if (!tempName_.empty()) DeleteFileW(folder_->SystemPathOf(tempName_).c_str());
  tempName_.clear();
  buffer_.clear();
  deferred_ = false;
}

}  // namespace recover

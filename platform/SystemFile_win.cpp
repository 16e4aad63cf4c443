/*
 * Opens one file on Windows for reading only, with no sharing, and only when it is on disk. Open
 * records the handle and its length. ReadAt then reads at explicit offsets up to that length, and
 * turns system error codes into readable reasons for ReadError.
 */
#include <windows.h>

#include <string>

#include "platform/SystemFile.h"

namespace platform {

namespace {

// FormatMessageW allocates the text itself and LocalFree releases it. Trailing newlines, spaces
// and full stops are trimmed so the reason can follow ": ": "Access is denied.\r\n" becomes
// "Access is denied".
std::string SystemReason(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring reason;
  if (length > 0 && text != nullptr) reason.assign(text, length);
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                             reason.back() == L' ' || reason.back() == L'.')) {
    reason.pop_back();
  }
  // With no system text for the code, the number alone is given, as in "system error 1234".
  if (reason.empty()) return "system error " + std::to_string(code);
  return PathToUtf8(reason);
}

std::string ReadFailure(std::uint64_t offset, DWORD code) {
  return "read error at offset " + std::to_string(offset) + ": " + SystemReason(code);
}

}  // namespace

SystemFile::~SystemFile() { Close(); }

bool SystemFile::Open(const PathString& path, std::string* error) {
  Close();
  // Share mode 0: nobody else may read or write the archive while it is
  // being scanned.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A folder is refused by its attributes before CreateFileW, so it gets its own reason.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (error != nullptr) *error = "it is a folder, not a file";
    return false;
  }
  // OPEN_EXISTING fails when nothing is at path; it never creates a file.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (error != nullptr) *error = SystemReason(GetLastError());
    return false;
  }
  // Pipes, consoles and devices have no length; reading them could wait
  // for ever.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    if (error != nullptr) *error = "it is a device or a pipe, not a regular file";
    CloseHandle(handle);
    return false;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size)) {
    if (error != nullptr) *error = SystemReason(GetLastError());
    CloseHandle(handle);
    return false;
  }
  handle_ = handle;
  length_ = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

// handle_ stays null after a failed Open, since only a good handle is ever stored.
bool SystemFile::IsOpen() const { return handle_ != nullptr; }

void SystemFile::Close() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  length_ = 0;
}

std::size_t SystemFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  if (handle_ == nullptr) throw ReadError(offset, ReadFailure(offset, ERROR_INVALID_HANDLE));
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::uint64_t at = offset + done;
    // Reads stop at the length taken at Open, so bytes added later are never read.
    if (at >= length_) break;
    const std::size_t left = size - done;
    // One ReadFile takes at most 0x40000000 bytes, so a count over a DWORD still fits. A 3 GiB
    // request becomes three calls.
    const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    // The offset goes in the OVERLAPPED as two 32-bit halves, so each read says where it starts.
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), bytes + done, chunk, &got, &where)) {
      const DWORD code = GetLastError();
      // End of file ends the loop with what was read so far.
      if (code == ERROR_HANDLE_EOF) break;
      throw ReadError(at, ReadFailure(at, code));
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool PathNamesSomething(const PathString& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace platform

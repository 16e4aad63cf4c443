/*
 * Opens a path read-only as one descriptor, keeping it and the length fstat gave, and refuses a
 * folder. ReadAt then reads at any offset with pread, which leaves no shared file position.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ReadOnlyFile.h"

namespace platform {

namespace {

std::string ReadFailure(std::uint64_t offset, int error) {
  return "read error at offset " + std::to_string(offset) + ": " + std::strerror(error);
}

}  // namespace

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const PathString& path, std::string* error) {
  Close();
  // O_CLOEXEC keeps the descriptor out of any program this process starts.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    if (error != nullptr) *error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  // A folder opens for reading here but has no bytes to give; refuse it as
  // Windows does.
  if (S_ISDIR(status.st_mode)) {
    if (error != nullptr) *error = std::strerror(EISDIR);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // The length is fixed here; later growth of the file does not change it.
  length_ = static_cast<std::uint64_t>(status.st_size);
  return true;
}

bool ReadOnlyFile::IsOpen() const { return fd_ >= 0; }

void ReadOnlyFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  length_ = 0;
}

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  if (fd_ < 0) throw ReadError(offset, ReadFailure(offset, EBADF));
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::uint64_t at = offset + done;
    // An offset above INT64_MAX cannot be passed as off_t, so the read ends short there.
    if (at > static_cast<std::uint64_t>(INT64_MAX)) break;
    const ssize_t got = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(at));
    if (got < 0) {
      // A signal that interrupted pread is not a failure: the same read is tried again.
      if (errno == EINTR) continue;
      throw ReadError(at, ReadFailure(at, errno));
    }
    // Zero bytes means the end of the file, so fewer than size bytes come back.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace platform

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/SystemFile.h"

namespace platform {

namespace {

std::string ReadFailure(std::uint64_t offset, int error) {
  return "read error at offset " + std::to_string(offset) + ": " + std::strerror(error);
}

// Why a file of this type cannot be an archive, or null for a regular file.
const char* NotAnArchive(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "it is a folder, not a file";
  if (S_ISFIFO(mode)) return "it is a pipe (FIFO), not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  return "it is not a regular file";
}

}  // namespace

SystemFile::~SystemFile() { Close(); }

bool SystemFile::Open(const PathString& path, std::string* error) {
  Close();
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never
  // come; the type is checked before anything is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int reason = errno;
    // A socket cannot be opened at all; say what it is rather than ENXIO.
    struct stat named {};
    const char* why = reason == ENXIO && ::stat(path.c_str(), &named) == 0
                          ? NotAnArchive(named.st_mode)
                          : nullptr;
    if (error != nullptr) *error = why ? why : std::strerror(reason);
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    if (error != nullptr) *error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  // Only a regular file has a length and bytes that stay where they are.
  if (const char* why = NotAnArchive(status.st_mode)) {
    if (error != nullptr) *error = why;
    ::close(fd);
    return false;
  }
  fd_ = fd;
  length_ = static_cast<std::uint64_t>(status.st_size);
  return true;
}

bool SystemFile::IsOpen() const { return fd_ >= 0; }

void SystemFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  length_ = 0;
}

std::size_t SystemFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  if (fd_ < 0) throw ReadError(offset, ReadFailure(offset, EBADF));
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::uint64_t at = offset + done;
    if (at > static_cast<std::uint64_t>(INT64_MAX)) break;
    const ssize_t got = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(at));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw ReadError(at, ReadFailure(at, errno));
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool PathNamesSomething(const PathString& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace platform

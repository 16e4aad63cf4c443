#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>

#include "platform/DosTime.h"
#include "recover/OutputFile.h"

namespace recover {
namespace {

std::atomic<unsigned> tempCounter{0};

std::string SystemReason() { return std::strerror(errno); }

}  // namespace

platform::PathString PathFromUtf8(const std::string& text) { return text; }

platform::PathString JoinPath(const platform::PathString& folder, const std::string& utf8Name) {
  if (folder.empty() || folder.back() == '/') return folder + utf8Name;
  return folder + "/" + utf8Name;
}

bool PathExists(const platform::PathString& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const platform::PathString& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsDirectoryOrLinkToOne(const platform::PathString& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectory(const platform::PathString& path, std::string* error) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  if (error) *error = SystemReason();
  return false;
}

void RemoveFile(const platform::PathString& path) { unlink(path.c_str()); }

void RemoveEmptyDirectory(const platform::PathString& path) { rmdir(path.c_str()); }

void OutputFile::Create(const platform::PathString& folder) {
  for (;;) {
    tempPath_ = JoinPath(
        folder, ".qzr-" + std::to_string(getpid()) + "-" + std::to_string(tempCounter++) + ".tmp");
    fd_ = open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    if (errno != EEXIST) {
      const std::string reason = SystemReason();
      tempPath_.clear();
      throw PathError("cannot create a file in " + folder + ": " + reason);
    }
  }
  StartEmpty();
}

void OutputFile::Flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(SystemReason());
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void OutputFile::Finish() {
  Flush();
  if (hasTime_) {
    const std::time_t when = platform::LocalTimeFromDos(dosDate_, dosTime_);
    if (when != static_cast<std::time_t>(-1)) {
      const struct timespec times[2] = {{when, 0}, {when, 0}};
      futimens(fd_, times);
    }
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    const std::string reason = SystemReason();
    Discard();
    throw WriteError(reason);
  }
}

bool OutputFile::RenameNoReplace(const platform::PathString& to) {
  // A hard link fails when the name is taken, which rename would not.
  if (link(tempPath_.c_str(), to.c_str()) == 0) {
    unlink(tempPath_.c_str());
    tempPath_.clear();
    return true;
  }
  if (errno == EEXIST) return false;
  // File systems without hard links: the name was free a moment ago.
  if (!PathExists(to) && rename(tempPath_.c_str(), to.c_str()) == 0) {
    tempPath_.clear();
    return true;
  }
  return false;
}

void OutputFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  tempPath_.clear();
  buffer_.clear();
}

}  // namespace recover

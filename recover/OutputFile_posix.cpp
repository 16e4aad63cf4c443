#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>

#include "platform/DosTime.h"
#include "recover/OutputFile.h"
#include "recover/OutputSeams.h"
#include "recover/SystemReason.h"

namespace recover {
namespace {

std::atomic<unsigned> tempCounter{0};

// The mask files are created with, read once: umask() can only be read by
// setting it, so it is set back at once, before any output is made.
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    const mode_t current = umask(022);
    umask(current);
    return current;
  }();
  return mask;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void OutputFile::CreateTemporary() {
  const FolderHandle& folder = *folder_;
  // The process's id, taken once: it names every temporary file of the run.
  static const std::string process = std::to_string(getpid());
  for (;;) {
    tempName_ = ".qzr-" + process + "-" + std::to_string(tempCounter++) + ".tmp";
    fd_ = openat(folder.descriptor(), tempName_.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    if (errno != EEXIST) {
      const std::string reason = SystemReason(errno);
      tempName_.clear();
      throw PathError("cannot create a file in " + folder.path() + ": " + reason);
    }
  }
}

bool OutputFile::CreateWhole(const std::string& name) {
  // As for a rename: no other program could open a longer path.
  if (folder_->PathOf(name).size() >= PATH_MAX) return false;
  // The mode is given as the file is made, less the umask as fchmod's would
  // be: the descriptor may write whatever the mode says.
  const mode_t mode = hasMode_ ? static_cast<mode_t>(mode_) : 0666;
  fd_ = openat(folder_->descriptor(), name.c_str(),
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd_ < 0) return false;
  deferred_ = false;
  hasMode_ = false;
  tempName_ = name;
  Finish();
  tempName_.clear();
  return true;
}

void OutputFile::WriteOut(const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(SystemReason(errno));
    done += static_cast<std::size_t>(n);
  }
}

void OutputFile::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(SystemReason(errno));
    done += static_cast<std::size_t>(n);
  }
}

void OutputFile::CutTo(std::uint64_t length) {
  const off_t at = static_cast<off_t>(length);
  while (ftruncate(fd_, at) != 0) {
    if (errno != EINTR) Fail(SystemReason(errno));
  }
  if (lseek(fd_, at, SEEK_SET) != at) Fail(SystemReason(errno));
}

void OutputFile::Finish() {
  Flush();
  if (hasTime_ || hasUnixTime_) {
    const std::time_t when = hasUnixTime_ ? static_cast<std::time_t>(unixTime_)
                                          : platform::LocalTimeFromDos(dosDate_, dosTime_);
    if (when != static_cast<std::time_t>(-1)) {
      const struct timespec times[2] = {{when, 0}, {when, 0}};
      futimens(fd_, times);
    }
  }
  // A mode that cannot be set costs the mode, never the file.
  if (hasMode_) fchmod(fd_, static_cast<mode_t>(mode_) & ~ProcessUmask());
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    const std::string reason = SystemReason(errno);
    Discard();
    throw WriteError(reason);
  }
}

bool OutputFile::RenameNoReplace(const std::string& name) {
  // The calls below would take it, but no other program could then open the
  // path the report names.
  if (folder_->PathOf(name).size() >= PATH_MAX) return false;
  const int dir = folder_->descriptor();
  const char* from = tempName_.c_str();
  const char* to = name.c_str();
  if (!seams::onlyLastFallback) {
#ifdef RENAME_NOREPLACE
    // One atomic step that fails when the name is taken.
    if (renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) {
      tempName_.clear();
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
    // A hard link fails when the name is taken, which rename would not.
    if (linkat(dir, from, dir, to, 0) == 0) {
      unlinkat(dir, from, 0);
      tempName_.clear();
      return true;
    }
    if (errno == EEXIST) return false;
  }
  // File systems without hard links: the name is first taken by an empty
  // file created exclusively, so that the rename replaces only that file of
  // ours, never one another run or program made meanwhile; it is checked to
  // be still ours just before.
  const int placeholder =
      openat(dir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (placeholder < 0) return false;
  struct stat ours;
  const bool known = fstat(placeholder, &ours) == 0;
  close(placeholder);
  const auto stillOurs = [&] {
    struct stat now;
    return known && fstatat(dir, to, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, ours) &&
           now.st_size == 0;
  };
  if (stillOurs() && renameat(dir, from, dir, to) == 0) {
    tempName_.clear();
    return true;
  }
  if (stillOurs()) unlinkat(dir, to, 0);
  return false;
}

void OutputFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!tempName_.empty()) unlinkat(folder_->descriptor(), tempName_.c_str(), 0);
  tempName_.clear();
  buffer_.clear();
  deferred_ = false;
}

}  // namespace recover

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "recover/FolderHandle.h"
#include "recover/SystemReason.h"
#include "recover/WriteError.h"

namespace recover {
namespace {

// A descriptor that serves only as the folder of *at calls, which needs no
// read permission where the system offers it.
#ifdef O_PATH
constexpr int kFolderAccess = O_PATH;
#else
constexpr int kFolderAccess = O_RDONLY;
#endif
constexpr int kFolderFlags = kFolderAccess | O_DIRECTORY | O_CLOEXEC;

// The names come from safe path parts; one with a slash would walk further
// than the folder it is made in.
void CheckName(const FolderHandle& folder, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    throw PathError("not a name of its own in " + folder.path() + ": " + name);
  }
}

[[noreturn]] void Refuse(const char* what, const platform::PathString& path, int code) {
  throw PathError(std::string(what) + path + ": " + SystemReason(code));
}

// The *at calls would take a path longer than the system's limit, but no
// other program could then open what the report names.
bool TooLong(const platform::PathString& path) { return path.size() >= PATH_MAX; }

}  // namespace

platform::PathString PathFromUtf8(const std::string& text) { return text; }

FolderHandle::~FolderHandle() { Close(); }

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void FolderHandle::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool FolderHandle::OpenNamed(const platform::PathString& path, std::string* error) {
  Close();
  fd_ = open(path.c_str(), kFolderFlags);
  if (fd_ < 0) {
    if (error) *error = SystemReason(errno);
    return false;
  }
  path_ = path;
  Opened();
  return true;
}

FolderHandle::Child FolderHandle::OpenChild(const std::string& name, FolderHandle& child) const {
  CheckName(*this, name);
  const platform::PathString path = PathOf(name);
  if (TooLong(path)) Refuse("cannot open the folder ", path, ENAMETOOLONG);
  // Opened for reading first: then a link or a file there is refused by the
  // open itself. A folder that may not be read is opened as a path, which
  // some systems give for a link too, so its kind is asked.
  int fd = openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const bool readable = fd >= 0 || errno != EACCES;
  if (!readable) fd = openat(fd_, name.c_str(), kFolderFlags | O_NOFOLLOW);
  if (fd < 0) {
    const int code = errno;
    if (code == ENOENT) return Child::kMissing;
    if (code == ENOTDIR || code == ELOOP) return Child::kNotAFolder;
    Refuse("cannot open the folder ", path, code);
  }
  struct stat st;
  if (!readable && (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))) {
    close(fd);
    return Child::kNotAFolder;
  }
  child.Close();
  child.fd_ = fd;
  child.path_ = path;
  child.Opened();
  return Child::kOpened;
}

bool FolderHandle::MakeChild(const std::string& name) const {
  CheckName(*this, name);
  const platform::PathString path = PathOf(name);
  if (TooLong(path)) Refuse("cannot create the folder ", path, ENAMETOOLONG);
  if (mkdirat(fd_, name.c_str(), 0777) == 0) return true;
  const int code = errno;
  if (code == EEXIST) return false;
  Refuse("cannot create the folder ", path, code);
}

bool FolderHandle::Has(const std::string& name) const {
  struct stat st;
  return fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void FolderHandle::RemoveEmptyFolder(const std::string& name) const {
  unlinkat(fd_, name.c_str(), AT_REMOVEDIR);
}

bool FolderHandle::StampChildFolder(const std::string& name, std::int64_t unixTime, bool hasMode,
                                    std::uint32_t mode) const {
  bool done = true;
  if (hasMode) {
    const int fd = openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const mode_t mask = umask(022);
    umask(mask);
    done = fd >= 0 && fchmod(fd, static_cast<mode_t>(mode & 0777) & ~mask) == 0;
    if (fd >= 0) close(fd);
  }
  const struct timespec times[2] = {{static_cast<time_t>(unixTime), 0},
                                    {static_cast<time_t>(unixTime), 0}};
  return utimensat(fd_, name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 && done;
}

bool FolderHandle::MakesLinks() { return true; }

std::size_t FolderHandle::MostHeld() {
  // Half the descriptors are left for everything else the process opens.
  static const std::size_t most = [] {
    constexpr std::size_t kFewest = 16;
    constexpr rlim_t kWanted = 2 * kMostHeldFolders;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return kFewest;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kWanted) {
      struct rlimit raised = limit;
      raised.rlim_cur =
          limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(kWanted, limit.rlim_max);
      if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    const rlim_t room = limit.rlim_cur == RLIM_INFINITY ? kWanted : limit.rlim_cur;
    return std::clamp<std::size_t>(static_cast<std::size_t>(room / 2), kFewest, kMostHeldFolders);
  }();
  return most;
}

bool FolderHandle::MakeLink(const std::string& name, const std::string& target) const {
  CheckName(*this, name);
  const platform::PathString path = PathOf(name);
  if (TooLong(path)) Refuse("cannot create the link ", path, ENAMETOOLONG);
  if (symlinkat(target.c_str(), fd_, name.c_str()) == 0) return true;
  const int code = errno;
  if (code == EEXIST) return false;
  Refuse("cannot create the link ", path, code);
}

}  // namespace recover

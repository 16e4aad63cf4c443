#pragma once
// An open folder of the output, and the names made in it. Everything the
// recovery stage writes is made relative to such a handle, so that a link
// another program puts where a folder of ours stood is never followed: on
// POSIX through the *at calls on the folder's descriptor, on Windows by
// holding every open folder without delete sharing, so that it can be
// neither renamed nor removed while its children are written.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Path.h"

namespace recover {

// UTF-8 text as a system path, and a UTF-8 name appended to a folder.
platform::PathString PathFromUtf8(const std::string& text);
inline platform::PathString JoinPath(const platform::PathString& folder,
                                     const std::string& utf8Name) {
  return platform::JoinPath(folder, PathFromUtf8(utf8Name));
}

// The most folders a run holds open: more than the folders of most archives.
constexpr std::size_t kMostHeldFolders = 8192;

class FolderHandle {
 public:
  enum class Child { kOpened, kMissing, kNotAFolder };

  FolderHandle() = default;
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  // The folder the user named. A link to a folder is followed: naming it
  // was their choice. False, with the reason, when it is no folder.
  bool OpenNamed(const platform::PathString& path, std::string* error);
  // Opens the folder name in this one into child. A link, a reparse point or
  // a file there is kNotAFolder and is never followed. Throws PathError when
  // the system refuses otherwise.
  Child OpenChild(const std::string& name, FolderHandle& child) const;
  // Creates the folder name here: false when the name is taken. Throws
  // PathError when the system refuses otherwise.
  bool MakeChild(const std::string& name) const;
  // Whether anything, a link included, has the name here.
  bool Has(const std::string& name) const;
  void RemoveEmptyFolder(const std::string& name) const;
  // Whether this system's output makes symbolic links (on Windows, link
  // entries are written as files).
  static bool MakesLinks();
  // How many folders a run may hold open at once; on POSIX each takes a
  // descriptor, within the process's limit (raised toward the system's).
  static std::size_t MostHeld();
  // Makes a symbolic link name here to target: false when the name is
  // taken. Throws PathError when the system refuses otherwise.
  bool MakeLink(const std::string& name, const std::string& target) const;
  // Gives the folder name here its modification time (seconds since 1970,
  // UTC) and, where the system has them and hasMode is set, its permission
  // bits less the umask. False when the system refused; a link there is
  // never followed.
  bool StampChildFolder(const std::string& name, std::int64_t unixTime, bool hasMode,
                        std::uint32_t mode) const;
  void Close();

  // The folder as people are told of it: from the path the user named.
  const platform::PathString& path() const { return path_; }
  platform::PathString PathOf(const std::string& name) const { return JoinPath(path_, name); }

#ifdef _WIN32
  // The path the system calls take for name here: the held folder's full
  // "\\?\" path, which no link can redirect while it is held.
  std::wstring SystemPathOf(const std::string& name) const;
#else
  int descriptor() const { return fd_; }
#endif

 private:
  // Tells the test seam that this folder is open.
  void Opened() const;

  platform::PathString path_;
#ifdef _WIN32
  void* handle_ = nullptr;
  std::wstring systemPath_;
#else
  int fd_ = -1;
#endif
};

}  // namespace recover

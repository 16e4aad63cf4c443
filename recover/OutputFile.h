#pragma once
// The files and folders the recovery stage writes. A file is created under a
// temporary name that no other file has, filled, stamped with its time and
// only then given its final name, which never replaces an existing file; a
// file that could not be completed is removed.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Path.h"

namespace recover {

// A write the system refused (full disk, no access); the message says why.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A name or folder the file system refused (too long, too deep, a name it
// cannot hold): it costs the one entry that needed it, not the archive.
class PathError : public WriteError {
 public:
  using WriteError::WriteError;
};

// UTF-8 text as a system path, and a UTF-8 name appended to a folder.
platform::PathString PathFromUtf8(const std::string& text);
platform::PathString JoinPath(const platform::PathString& folder, const std::string& utf8Name);

bool PathExists(const platform::PathString& path);
// A folder itself: a link, even to a folder, is not one.
bool IsDirectory(const platform::PathString& path);
// A folder or a link to one, as the destination the user names may be.
bool IsDirectoryOrLinkToOne(const platform::PathString& path);
// Creates one folder; false (with the reason) also when the name is taken.
bool MakeDirectory(const platform::PathString& path, std::string* error);
void RemoveFile(const platform::PathString& path);
void RemoveEmptyDirectory(const platform::PathString& path);

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // discards a file that was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates a new file with a temporary name in folder. Throws PathError.
  void Create(const platform::PathString& folder);
  // Buffered; throws WriteError.
  void Write(const void* data, std::size_t size);
  std::uint64_t Written() const { return written_; }
  // The modification time given as an MS-DOS date and time in local time.
  void SetDosTime(std::uint16_t dosDate, std::uint16_t dosTime);
  // Flushes, closes and renames the file to the first free name among
  // candidates(0), candidates(1)...; returns the name taken. Throws
  // WriteError, or PathError when the name cannot be given (and then removes
  // the file).
  template <typename NameAt>
  platform::PathString Commit(NameAt candidate) {
    Finish();
    for (unsigned attempt = 0;; ++attempt) {
      const platform::PathString name = candidate(attempt);
      if (PathExists(name)) continue;
      if (RenameNoReplace(name)) return name;
      if (!PathExists(name)) {
        Discard();
        throw PathError("cannot give the file the name " + platform::PathToUtf8(name));
      }
    }
  }
  // Closes and removes the file.
  void Discard();

 private:
  // A newly created file: nothing buffered or written, no time to stamp.
  void StartEmpty();
  void Flush();
  void Finish();
  bool RenameNoReplace(const platform::PathString& to);
  [[noreturn]] void Fail(const std::string& what);

  static constexpr std::size_t kBufferSize = 1024 * 1024;

#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  platform::PathString tempPath_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t written_ = 0;
  bool hasTime_ = false;
  std::uint16_t dosDate_ = 0;
  std::uint16_t dosTime_ = 0;
};

}  // namespace recover

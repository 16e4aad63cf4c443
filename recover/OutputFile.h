#pragma once
// The files the recovery stage writes. A file is created in an open folder
// under a temporary name that no other file has, filled, stamped with its
// time and only then given its final name, which never replaces an existing
// file; a file that could not be completed is removed. A file whose bytes
// all fit in memory until it is committed may instead be made at once under
// its final name, whole: its content is then known before any name shows it,
// and it costs no temporary name and no rename.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Path.h"
#include "recover/FolderHandle.h"
#include "recover/WriteError.h"

namespace recover {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // discards a file that was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates a new file with a temporary name in folder, which must stay open
  // until the file is committed or discarded. Throws PathError.
  void Create(const FolderHandle& folder);
  // As Create, but nothing is made yet: the file is made under a temporary
  // name only once its bytes outgrow the buffer (Write then throws PathError
  // as Create would), and otherwise at Commit, directly under its name.
  void Defer(const FolderHandle& folder);
  // Buffered; throws WriteError.
  void Write(const void* data, std::size_t size);
  std::uint64_t Written() const { return written_; }
  // Drops what was written after the first `length` bytes, which later
  // writes follow; false, with nothing dropped, when fewer were written.
  // Throws WriteError.
  bool KeepFirst(std::uint64_t length);
  // Writes size bytes over those already written at offset, which must end
  // by Written(); later writes still follow the last byte. Throws WriteError.
  void Overwrite(std::uint64_t offset, const void* data, std::size_t size);
  // The modification time given as an MS-DOS date and time in local time.
  void SetDosTime(std::uint16_t dosDate, std::uint16_t dosTime);
  // The modification time in seconds since 1970 (UTC); wins over a DOS time.
  void SetUnixTime(std::int64_t seconds);
  // Permission bits (0777) the file gets, less the process's umask, on
  // systems that have them.
  void SetPermissions(std::uint32_t mode);
  // MS-DOS attributes (read-only, hidden, system) the file gets once it has
  // its name, on systems that have them; one that cannot be set costs the
  // attribute, never the file.
  void SetDosAttributes(std::uint32_t attributes);
  // Flushes, closes and renames the file to the first free name in its
  // folder among candidate(0), candidate(1)... (UTF-8 names); returns the
  // path taken. Throws WriteError, or PathError when the name cannot be
  // given (and then removes the file).
  template <typename NameAt>
  platform::PathString Commit(NameAt candidate) {
    if (!deferred_) Finish();
    for (unsigned attempt = 0;; ++attempt) {
      // Publishing fails when the name is taken; only then is it looked at.
      const std::string name = candidate(attempt);
      if (Publish(name)) return folder_->PathOf(name);
      if (!folder_->Has(name)) {
        Discard();
        throw PathError("cannot give the file the name " +
                        platform::PathToUtf8(folder_->PathOf(name)));
      }
    }
  }
  // Closes and removes the file.
  void Discard();

 private:
  // A newly created file: nothing buffered or written, no time to stamp.
  void StartEmpty();
  // Creates the file under a temporary name; throws PathError.
  void CreateTemporary();
  // Makes a deferred file under name, exclusively, and writes, stamps and
  // closes it: false when the name cannot be made. Throws WriteError (and
  // removes the file).
  bool CreateWhole(const std::string& name);
  void Flush();
  // Writes data to the file; throws WriteError (and removes the file).
  void WriteOut(const std::uint8_t* data, std::size_t size);
  // Cuts the file (nothing buffered) to length and writes on from there;
  // throws WriteError (and removes the file).
  void CutTo(std::uint64_t length);
  // Writes data at offset of the file (nothing buffered) and writes on from
  // its end; throws WriteError (and removes the file).
  void WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size);
  void Finish();
  // Gives the file the name (a deferred one is made under it) unless the
  // name is taken.
  bool Publish(const std::string& name);
  bool RenameNoReplace(const std::string& name);
  [[noreturn]] void Fail(const std::string& what);

  static constexpr std::size_t kBufferSize = 1024 * 1024;
  static constexpr std::size_t kDirectWriteFrom = 64 * 1024;

#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  const FolderHandle* folder_ = nullptr;
  bool deferred_ = false;  // not made yet: every byte is in the buffer
  // The name of the unfinished file, removed with it; empty once the file
  // is finished under its name or is removed.
  std::string tempName_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t written_ = 0;
  bool hasTime_ = false;
  std::uint16_t dosDate_ = 0;
  std::uint16_t dosTime_ = 0;
  bool hasUnixTime_ = false;
  std::int64_t unixTime_ = 0;
  bool hasMode_ = false;
  std::uint32_t mode_ = 0;
  std::uint32_t dosAttributes_ = 0;
};

}  // namespace recover

#pragma once
// One file of the system opened for reading only, as an existing regular
// file, with no sharing where the system has it: an archive, or one part of
// a set. Offsets are 64-bit in every build.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/Path.h"

namespace platform {

// A read that the system refused (not a short read at the end of the file).
class ReadError : public std::runtime_error {
 public:
  ReadError(std::uint64_t offset, const std::string& what)
      : std::runtime_error(what), offset_(offset) {}
  std::uint64_t offset() const { return offset_; }

 private:
  std::uint64_t offset_;
};

class SystemFile {
 public:
  SystemFile() = default;
  ~SystemFile();
  SystemFile(const SystemFile&) = delete;
  SystemFile& operator=(const SystemFile&) = delete;

  // False with the reason in *error when the file cannot be opened or is not
  // a regular file (a folder, pipe, device or socket): refused at once,
  // without waiting for a pipe's writer.
  bool Open(const PathString& path, std::string* error);
  bool IsOpen() const;
  void Close();

  std::uint64_t Length() const { return length_; }

  // Reads up to size bytes at offset; returns how many were read (fewer only
  // at the end of the file). Throws ReadError when the system fails.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size);

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  std::uint64_t length_ = 0;
};

// Whether something exists at path (of any type), without opening it.
bool PathNamesSomething(const PathString& path);

}  // namespace platform

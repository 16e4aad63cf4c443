#pragma once
// The engines read archives through the file system, so each fuzz input is
// written to one temporary file (in /dev/shm when there is one) that the
// target reuses for every input.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class FuzzFile {
 public:
  FuzzFile();
  ~FuzzFile();
  FuzzFile(const FuzzFile&) = delete;
  FuzzFile& operator=(const FuzzFile&) = delete;

  // Replaces the file's content with `prefix` zero bytes followed by data.
  void Write(const std::uint8_t* data, std::size_t size, std::uint64_t prefix = 0);
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// Stops the fuzzer with a message when an engine broke a promise.
[[noreturn]] void Fail(const char* what);
inline void Check(bool condition, const char* what) {
  if (!condition) {
    Fail(what);
  }
}

}  // namespace fuzz

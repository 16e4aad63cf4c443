#pragma once
// A file with given bytes in the temporary folder, deleted with the object.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Path.h"

using Bytes = std::vector<std::uint8_t>;

class TempFile {
 public:
  explicit TempFile(const Bytes& bytes);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const platform::PathString& path() const { return path_; }

 private:
  platform::PathString path_;
};

// A path in the temporary folder where no file exists.
platform::PathString MissingPath();

Bytes ReadWholeFile(const std::string& path);

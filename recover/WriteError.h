#pragma once
// The errors of writing output.

#include <stdexcept>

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

}  // namespace recover

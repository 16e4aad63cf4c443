#pragma once
// Archive bytes a check has just read, kept so that copying the entry into a
// repaired archive writes them instead of reading them a second time. One
// contiguous run is held: a read elsewhere starts it over, and a run that
// would pass the bound is let go until the next one starts.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace recover {

class StoredCopy {
 public:
  // Enough for most stored entries; a bigger one is read again when copied,
  // so that what helpers ahead hold stays small.
  static constexpr std::uint64_t kBound = 1024 * 1024;

  // Bytes read from the archive at offset.
  void Add(std::uint64_t offset, const std::uint8_t* data, std::size_t size);
  // Whether the run holds the archive's bytes from offset for at least length.
  bool Covers(std::uint64_t offset, std::uint64_t length) const;
  // The run, in pieces as they were read.
  const std::vector<std::vector<std::uint8_t>>& pieces() const { return pieces_; }
  void Clear();

 private:
  std::vector<std::vector<std::uint8_t>> pieces_;
  std::uint64_t start_ = 0;
  std::uint64_t length_ = 0;
  bool overflowed_ = false;  // the run passed the bound; nothing is held
};

}  // namespace recover

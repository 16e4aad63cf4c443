#pragma once
// Archive bytes a check has just read, kept so that copying the entry into a
// repaired archive writes them instead of reading them a second time. One
// contiguous run is held: a read elsewhere starts it over, and a run that
// would pass the bound is let go until the next one starts. A read may go
// straight into the run's room, so that keeping the bytes costs no copy.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace recover {

class StoredCopy {
 public:
  // Enough for most stored entries; a bigger one is read again when copied,
  // so that what helpers ahead hold stays small.
  static constexpr std::uint64_t kBound = 1024 * 1024;

  StoredCopy() = default;
  // Its room goes back to be used again by the next copy made.
  ~StoredCopy();
  StoredCopy(StoredCopy&& other) noexcept;
  StoredCopy& operator=(StoredCopy&& other) noexcept;

  // Where size bytes about to be read at offset go so that Add keeps them
  // where they are, or null when they would not be kept. A read elsewhere
  // starts the run over here already: the room may take its old bytes' place.
  std::uint8_t* Room(std::uint64_t offset, std::size_t size);
  // Bytes read from the archive at offset (in the room Room gave, or not).
  void Add(std::uint64_t offset, const std::uint8_t* data, std::size_t size);
  // Whether the run holds the archive's bytes from offset for at least length.
  bool Covers(std::uint64_t offset, std::uint64_t length) const;
  // The run's bytes from its first, as many as Covers says.
  const std::uint8_t* data() const { return bytes_.get(); }
  // Forgets the run; the room stays for the next.
  void Clear();

 private:
  bool StartsOver(std::uint64_t offset) const;
  void StartAt(std::uint64_t offset);
  // Makes room for size bytes, keeping the run's.
  void Reserve(std::size_t size);
  // Gives the room back to be used again, and holds none.
  void GiveBack();

  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t capacity_ = 0;
  std::uint64_t start_ = 0;
  std::uint64_t length_ = 0;
  bool overflowed_ = false;  // the run passed the bound; nothing is held
};

}  // namespace recover

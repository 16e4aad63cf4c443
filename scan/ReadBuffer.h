#pragma once
// A read-ahead window over a read-only file, so that engines which step
// through an archive a few bytes at a time cost one system read per window
// instead of one per step. A read that continues the window doubles it up
// to its capacity; a read elsewhere (after a jump over an entry's data)
// starts small again, so that jumping from header to header reads little
// more than the headers. The reads go past the file's own small-read window,
// which would widen each of them to a whole window.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/ReadOnlyFile.h"

class ReadBuffer {
 public:
  ReadBuffer(platform::ReadOnlyFile& file, std::size_t capacity);

  // The bytes from offset on that the window holds, refilling it at offset
  // when it holds fewer than want (want must not exceed the capacity).
  // *available is 0 at or past the end of the file.
  const unsigned char* At(std::uint64_t offset, std::size_t want, std::size_t* available);

  // Copies size bytes at offset; what lies past the end of the file is zero.
  // Returns how many bytes the file delivered.
  std::size_t ReadZeroFilled(std::uint64_t offset, void* destination, std::size_t size);

 private:
  platform::ReadOnlyFile& file_;
  // Left uninitialized: only the pages reads reach are ever touched, and a
  // page first touched costs a fault, dear where the system is virtualized.
  std::unique_ptr<unsigned char[]> window_;
  std::size_t capacity_;
  std::uint64_t base_ = 0;
  std::size_t filled_ = 0;
  std::size_t span_ = 0;
};

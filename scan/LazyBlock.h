#pragma once
// One block of the block scan, read from the file only where the search
// looks. The search moves forward through the block and often leaves it
// early after a jump over an entry's data, so reading whole blocks would
// mostly read bytes nobody examines. The block keeps one valid run of bytes
// at their own offsets inside the buffer: a request that continues the run
// extends it with reads that grow fourfold up to the block's end, a request past it
// starts a new small run there, skipping what lies between. Once a run has
// been continued, the search is sweeping through data: the stretch after the
// run is then read ahead on a second thread while the search looks at the run.

#include <cstddef>
#include <cstdint>

#include "platform/ReadOnlyFile.h"
#include "scan/ReadAhead.h"
#include "scan/SignatureStart.h"

class LazyBlock {
 public:
  // buffer holds size bytes and outlives the block; a read ahead into it
  // ends before the block does.
  LazyBlock(platform::ReadOnlyFile& file, unsigned char* buffer, std::size_t size);

  // Starts a block at offset in the file; nothing is read yet.
  void Start(std::uint64_t offset);

  // The block's bytes from at on, holding at least count valid bytes (those
  // past the end of the file are zero). at + count must not exceed the
  // block's size. Requests that move forward read least.
  // Inline: the search asks for every signature's first byte it meets, a
  // few million times in a large file.
  const unsigned char* Bytes(std::size_t at, std::size_t count) {
    if (at < begin_ || at + count > end_) Extend(at, count);
    return buffer_ + at;
  }

  // The first position in [from, limit) where a signature may start (see
  // SignatureStart.h), or limit. limit must lie below the block's size.
  std::size_t FindSignatureStart(std::size_t from, std::size_t limit) {
    while (from < limit) {
      Bytes(from, 2);
      // Positions whose pair lies wholly inside the valid run.
      const std::size_t stop = end_ - 1 < limit ? end_ - 1 : limit;
      const std::size_t at = from + ::FindSignatureStart(buffer_ + from, stop - from);
      if (at < stop) return at;
      from = stop;
    }
    return limit;
  }

 private:
  void Extend(std::size_t at, std::size_t count);
  // Reads [from, to) of the block now, zeros past the end of the file.
  void Fill(std::size_t from, std::size_t to);
  // Zeros [from + got, to) where a read of [from, to) delivered got bytes.
  void ZeroPastEnd(std::size_t from, std::size_t to, std::size_t got);

  platform::ReadOnlyFile& file_;
  unsigned char* buffer_;
  std::size_t size_;
  std::uint64_t base_ = 0;
  std::size_t begin_ = 0;  // the valid run is [begin_, end_)
  std::size_t end_ = 0;
  std::size_t span_ = 0;
  std::size_t firstRead_ = 0;
  ReadAhead ahead_;
  std::size_t aheadEnd_ = 0;  // the read ahead, when posted, is [end_, aheadEnd_)
};

#include "scan/LazyBlock.h"

#include <algorithm>
#include <cstring>

namespace {

// A new run starts with this much: enough for a header and its name, small
// enough that a run left at once after a jump costs little.
constexpr std::size_t kFirstRead = 1024;
// Except at the start of a block, which usually lands inside an entry's data
// and is searched up to the next header, so more is read at once.
constexpr std::size_t kFirstBlockRead = 64 * 1024;

}  // namespace

LazyBlock::LazyBlock(platform::ReadOnlyFile& file, unsigned char* buffer, std::size_t size)
    : file_(file), buffer_(buffer), size_(size) {}

void LazyBlock::Start(std::uint64_t offset) {
  base_ = offset;
  begin_ = 0;
  end_ = 0;
  span_ = 0;
  firstRead_ = kFirstBlockRead;
}

void LazyBlock::Extend(std::size_t at, std::size_t count) {
  const bool continues = end_ > begin_ && at >= begin_ && at <= end_;
  std::size_t from = at;
  if (continues) {
    from = end_;
    span_ *= 4;
  } else {
    begin_ = at;
    span_ = firstRead_;
    firstRead_ = kFirstRead;
  }
  const std::size_t want = std::max(at + count, from + span_);
  const std::size_t to = std::min(want, size_);
  const std::uint64_t length = file_.Length();
  const std::uint64_t offset = base_ + from;
  const std::size_t got = offset < length ? file_.ReadAt(offset, buffer_ + from, to - from) : 0;
  // What lies past the end of the file reads as zero.
  std::memset(buffer_ + from + got, 0, to - from - got);
  end_ = to;
}

#include "scan/LazyBlock.h"

#include <algorithm>
#include <cstring>

namespace {

// A new run starts with this much: enough for a header and its name, small
// enough that a run left at once after a jump costs little.
constexpr std::size_t kFirstRead = 1024;

}  // namespace

LazyBlock::LazyBlock(platform::ReadOnlyFile& file, unsigned char* buffer, std::size_t size)
    : file_(file), buffer_(buffer), size_(size) {}

void LazyBlock::Start(std::uint64_t offset) {
  base_ = offset;
  begin_ = 0;
  end_ = 0;
  span_ = 0;
}

const unsigned char* LazyBlock::Bytes(std::size_t at, std::size_t count) {
  if (at < begin_ || at + count > end_) Extend(at, count);
  return buffer_ + at;
}

std::size_t LazyBlock::Find(std::size_t from, std::size_t limit, unsigned char value) {
  while (from < limit) {
    Bytes(from, 1);
    const std::size_t stop = std::min(end_, limit);
    const void* p = std::memchr(buffer_ + from, value, stop - from);
    if (p != nullptr)
      return static_cast<std::size_t>(static_cast<const unsigned char*>(p) - buffer_);
    from = stop;
  }
  return limit;
}

void LazyBlock::Extend(std::size_t at, std::size_t count) {
  const bool continues = end_ > begin_ && at >= begin_ && at <= end_;
  std::size_t from = at;
  if (continues) {
    from = end_;
    span_ *= 2;
  } else {
    begin_ = at;
    span_ = kFirstRead;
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

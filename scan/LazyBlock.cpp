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
// Reads grow no further than this: the rest of a block swept through comes
// in pieces, each read ahead while the search looks at the one before.
constexpr std::size_t kLargestRead = 512 * 1024;
// A smaller piece is read at once: handing it to the other thread and back
// would cost more than the read.
constexpr std::size_t kLeastReadAhead = 64 * 1024;

}  // namespace

LazyBlock::LazyBlock(platform::ReadOnlyFile& file, unsigned char* buffer, std::size_t size)
    : file_(file), buffer_(buffer), size_(size), ahead_(file) {}

void LazyBlock::Start(std::uint64_t offset) {
  ahead_.Drop();
  base_ = offset;
  begin_ = 0;
  end_ = 0;
  span_ = 0;
  firstRead_ = kFirstBlockRead;
}

void LazyBlock::Extend(std::size_t at, std::size_t count) {
  const bool continues = end_ > begin_ && at >= begin_ && at <= end_;
  if (continues) {
    span_ = std::min(span_ * 4, kLargestRead);
    if (ahead_.Posted()) {
      ZeroPastEnd(end_, aheadEnd_, ahead_.Take());
      end_ = aheadEnd_;
    }
  } else {
    ahead_.Drop();
    begin_ = at;
    end_ = at;
    span_ = firstRead_;
    firstRead_ = kFirstRead;
  }
  if (at + count > end_) {
    const std::size_t to = std::min(std::max(at + count, end_ + span_), size_);
    Fill(end_, to);
    end_ = to;
  }
  if (!continues || end_ >= size_ || span_ < kLeastReadAhead) return;
  const std::uint64_t offset = base_ + end_;
  if (offset >= file_.Length()) return;
  aheadEnd_ = std::min(end_ + span_, size_);
  const auto inFile =
      static_cast<std::size_t>(std::min<std::uint64_t>(aheadEnd_ - end_, file_.Length() - offset));
  if (!ahead_.Post(offset, buffer_ + end_, inFile)) aheadEnd_ = end_;
}

void LazyBlock::Fill(std::size_t from, std::size_t to) {
  const std::uint64_t length = file_.Length();
  const std::uint64_t offset = base_ + from;
  const std::size_t got =
      offset < length ? file_.ReadThrough(offset, buffer_ + from, to - from) : 0;
  ZeroPastEnd(from, to, got);
}

void LazyBlock::ZeroPastEnd(std::size_t from, std::size_t to, std::size_t got) {
  std::memset(buffer_ + from + got, 0, to - from - got);
}

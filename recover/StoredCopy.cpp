#include "recover/StoredCopy.h"

namespace recover {

void StoredCopy::Add(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  if (offset != start_ + length_ || (pieces_.empty() && !overflowed_)) {
    Clear();
    start_ = offset;
  }
  length_ += size;
  if (overflowed_ || length_ > kBound) {
    pieces_.clear();
    overflowed_ = true;
    return;
  }
  pieces_.emplace_back(data, data + size);
}

bool StoredCopy::Covers(std::uint64_t offset, std::uint64_t length) const {
  return !overflowed_ && !pieces_.empty() && offset == start_ && length <= length_;
}

void StoredCopy::Clear() {
  pieces_.clear();
  start_ = 0;
  length_ = 0;
  overflowed_ = false;
}

}  // namespace recover

#include "recover/StoredCopy.h"

#include <algorithm>
#include <cstring>

namespace recover {

bool StoredCopy::StartsOver(std::uint64_t offset) const {
  return offset != start_ + length_ || (length_ == 0 && !overflowed_);
}

void StoredCopy::StartAt(std::uint64_t offset) {
  start_ = offset;
  length_ = 0;
  overflowed_ = false;
}

void StoredCopy::Reserve(std::size_t size) {
  if (size <= capacity_) return;
  // Doubling keeps a run read in many pieces from copying itself each time;
  // the bound caps it.
  const std::size_t grown =
      static_cast<std::size_t>(std::min<std::uint64_t>(kBound, std::max(size, 2 * capacity_)));
  std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[grown]);
  if (length_ > 0 && !overflowed_) {
    std::memcpy(bigger.get(), bytes_.get(), static_cast<std::size_t>(length_));
  }
  bytes_ = std::move(bigger);
  capacity_ = grown;
}

std::uint8_t* StoredCopy::Room(std::uint64_t offset, std::size_t size) {
  if (StartsOver(offset)) StartAt(offset);
  if (overflowed_ || length_ + size > kBound) return nullptr;
  Reserve(static_cast<std::size_t>(length_) + size);
  return bytes_.get() + length_;
}

void StoredCopy::Add(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  if (StartsOver(offset)) StartAt(offset);
  if (overflowed_ || length_ + size > kBound) {
    length_ += size;
    overflowed_ = true;
    return;
  }
  Reserve(static_cast<std::size_t>(length_) + size);
  std::uint8_t* const at = bytes_.get() + length_;
  if (data != at) std::memcpy(at, data, size);
  length_ += size;
}

bool StoredCopy::Covers(std::uint64_t offset, std::uint64_t length) const {
  return !overflowed_ && length_ > 0 && offset == start_ && length <= length_;
}

void StoredCopy::Clear() { StartAt(0); }

}  // namespace recover

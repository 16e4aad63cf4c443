#include "recover/BitQueue.h"

#include <cstring>

namespace recover {

std::size_t BitQueue::Fill(const std::uint8_t* in, std::size_t size) {
  const std::size_t done = mark_ / 8;
  if (done > 0) {
    std::memmove(bytes_, bytes_ + done, size_ - done);
    size_ -= done;
    position_ -= done * 8;
    mark_ -= done * 8;
  }
  const std::size_t room = kCapacity - size_;
  const std::size_t taken = size < room ? size : room;
  if (taken > 0) std::memcpy(bytes_ + size_, in, taken);
  size_ += taken;
  return taken;
}

bool BitQueue::Take(int count, std::uint32_t& value) {
  if (position_ + static_cast<std::size_t>(count) > size_ * 8) return false;
  // Up to 16 bits from any bit position lie within three bytes.
  std::uint32_t window = 0;
  const std::size_t first = position_ / 8;
  for (std::size_t i = 0; i < 3 && first + i < size_; ++i) {
    window |= std::uint32_t{bytes_[first + i]} << (8 * i);
  }
  value = (window >> (position_ % 8)) & ((1u << count) - 1);
  position_ += static_cast<std::size_t>(count);
  return true;
}

}  // namespace recover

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
  value = 0;
  for (int i = 0; i < count; ++i, ++position_) {
    const std::uint32_t bit = (bytes_[position_ / 8] >> (position_ % 8)) & 1u;
    value |= bit << i;
  }
  return true;
}

}  // namespace recover

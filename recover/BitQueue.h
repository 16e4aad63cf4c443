#pragma once
// A small queue of compressed bytes read least significant bit first, for the
// legacy decoders that decode a step at a time from input handed to them in
// pieces: a step that finds too few bits is rewound and tried again once more
// input has come.

#include <cstddef>
#include <cstdint>

namespace recover {

class BitQueue {
 public:
  // More than the longest step of any legacy method (an implode tree: 257 bytes).
  static constexpr std::size_t kCapacity = 1024;

  // Takes bytes of in[0, size) while there is room; says how many.
  std::size_t Fill(const std::uint8_t* in, std::size_t size);

  // The next count (at most 16) bits, the first in the lowest place; false,
  // taking nothing, when fewer are queued.
  bool Take(int count, std::uint32_t& value);

  // A step starts at Mark and goes back there on Rewind.
  void Mark() { mark_ = position_; }
  void Rewind() { position_ = mark_; }

  // Queued bytes not one bit of which has been taken.
  std::size_t UntouchedBytes() const { return size_ - (position_ + 7) / 8; }

 private:
  std::uint8_t bytes_[kCapacity] = {};
  std::size_t size_ = 0;
  std::size_t position_ = 0;  // in bits
  std::size_t mark_ = 0;
};

}  // namespace recover

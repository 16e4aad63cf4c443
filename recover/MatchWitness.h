#pragma once
// Deflaters of the zlib family (zlib, Info-ZIP's zip, Python's zlib) extend
// every match as far as the data allows, up to 258 bytes: a copy followed by
// the very byte its source continues with is one they never write. Decoding
// damaged bits, or intact bits after damage has shifted the output, writes
// such copies all the time; this is how the damage is found where the stream
// itself still decodes.

#include <cstdint>

namespace recover {

constexpr std::uint32_t kLongestMatch = 258;

class MatchWitness {
 public:
  // A copy of length bytes at distance ends just before position.
  void AfterCopy(std::uint32_t length, std::uint64_t position, std::uint32_t distance) {
    pending_ = length < kLongestMatch;
    at_ = position;
    from_ = position - distance;
  }
  // Whether the byte at position is to differ from the byte at *from.
  bool Checks(std::uint64_t position, std::uint64_t* from) {
    if (!pending_ || position != at_) return false;
    pending_ = false;
    *from = from_;
    return true;
  }
  // The byte at position equals the one at from.
  void Found(std::uint64_t position) {
    if (!found_) first_ = position;
    found_ = true;
  }

  bool found() const { return found_; }
  std::uint64_t first() const { return first_; }  // position of the first such byte

 private:
  bool pending_ = false;
  std::uint64_t at_ = 0;
  std::uint64_t from_ = 0;
  bool found_ = false;
  std::uint64_t first_ = 0;
};

}  // namespace recover

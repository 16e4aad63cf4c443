#pragma once
// Which runs of five bytes the entry's known text holds, each digit taken as
// any digit: the numbers of a text rarely repeat, but where they stand among
// its words does. A run of five ties a lost byte to words two bytes away on
// either side, where a run of three ties it to its neighbours alone.

#include <cstdint>
#include <vector>

#include "recover/TrigramModel.h"

namespace recover {

class NgramModel {
 public:
  static constexpr int kLength = 5;
  static constexpr std::uint8_t kDigit = '0';
  static std::uint8_t ClassOf(std::uint8_t byte) {
    return byte >= '0' && byte <= '9' ? kDigit : byte;
  }

  NgramModel();
  // Feeds the next byte of known text; Reset() starts a new run (a gap).
  void Add(std::uint8_t byte);
  void Reset() { run_ = 0; }

  // Whether the known text holds the run of classes (the first in the
  // highest byte of key's low five).
  bool Has(std::uint64_t key) const;
  // As TrigramModel::Settled; false too when the text held more different
  // runs than the model has room for.
  bool Settled(std::uint64_t maxBytesPerNew) const;

 private:
  void Grow();

  std::vector<std::uint64_t> slots_;  // key with kHeld set, or 0: empty
  std::size_t held_ = 0;
  bool full_ = false;
  NewPerBucket novelty_;
  std::uint64_t key_ = 0;
  int run_ = 0;
};

}  // namespace recover

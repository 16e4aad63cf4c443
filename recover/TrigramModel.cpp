#include "recover/TrigramModel.h"

#include <new>

namespace recover {
namespace {

constexpr int kBucketShift = 16;
// Text learnt from before the model can say it is settled.
constexpr std::uint64_t kLeastText = std::uint64_t{1} << 18;

}  // namespace

int ByteSet::Count() const {
  int n = 0;
  for (const std::uint32_t w : bits) n += __builtin_popcount(w);
  return n;
}

int ByteSet::Single() const {
  int found = -1;
  for (int w = 0; w < 8; ++w) {
    if (bits[w] == 0) continue;
    if (found >= 0 || (bits[w] & (bits[w] - 1)) != 0) return -1;
    found = w * 32 + __builtin_ctz(bits[w]);
  }
  return found;
}

bool ByteSet::And(const ByteSet& other) {
  bool changed = false;
  for (int w = 0; w < 8; ++w) {
    const std::uint32_t kept = bits[w] & other.bits[w];
    changed = changed || kept != bits[w];
    bits[w] = kept;
  }
  return changed;
}

TrigramModel::TrigramModel() : pages_(3 * kPairs * sizeof(ByteSet), true) {
  ByteSet* const sets = static_cast<ByteSet*>(pages_.data());
  for (std::size_t i = 0; i < 3 * kPairs; ++i) new (sets + i) ByteSet();
  third_ = sets;
  second_ = sets + kPairs;
  first_ = sets + 2 * kPairs;
}

void NewPerBucket::Learnt(bool isNew) {
  if (isNew) {
    const std::size_t bucket = static_cast<std::size_t>(added_ >> kBucketShift);
    if (newPerBucket_.size() <= bucket) newPerBucket_.resize(bucket + 1);
    ++newPerBucket_[bucket];
  }
  ++added_;
}

void TrigramModel::Add(std::uint8_t byte) {
  alphabet_.Add(byte);
  bool isNew = false;
  if (run_ >= 2) {
    ByteSet& third = third_[Pair(last_[0], last_[1])];
    isNew = !third.Has(byte);
    if (isNew) {
      third.Add(byte);
      second_[Pair(last_[0], byte)].Add(last_[1]);
      first_[Pair(last_[1], byte)].Add(last_[0]);
    }
  }
  novelty_.Learnt(isNew);
  last_[0] = last_[1];
  last_[1] = byte;
  if (run_ < 2) ++run_;
}

bool NewPerBucket::Settled(std::uint64_t maxBytesPerNew) const {
  if (added_ < kLeastText) return false;
  const std::size_t from = static_cast<std::size_t>((added_ - added_ / 4) >> kBucketShift);
  std::uint64_t met = 0;
  for (std::size_t b = from; b < newPerBucket_.size(); ++b) met += newPerBucket_[b];
  const std::uint64_t bytes = added_ - (std::uint64_t{from} << kBucketShift);
  return met * maxBytesPerNew <= bytes;
}

}  // namespace recover

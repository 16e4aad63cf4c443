#pragma once
// Which runs of three bytes the entry's known text holds, and how often it
// still met new ones near the end of what it learnt from: a text whose
// trigrams are all seen long before its end is one whose lost bytes make
// only trigrams already seen.

#include <cstdint>
#include <vector>

#include "platform/ZeroedPages.h"

namespace recover {

// A set of byte values.
struct ByteSet {
  std::uint32_t bits[8] = {};
  void Add(std::uint8_t b) { bits[b >> 5] |= 1u << (b & 31); }
  bool Has(std::uint8_t b) const { return (bits[b >> 5] >> (b & 31)) & 1u; }
  int Count() const;
  // The single member, or -1.
  int Single() const;
  void Or(const ByteSet& other) {
    for (int w = 0; w < 8; ++w) bits[w] |= other.bits[w];
  }
  bool And(const ByteSet& other);  // true when anything was taken out
};

// How often a model still met something new near the end of the text it
// learnt from.
class NewPerBucket {
 public:
  // One more byte learnt; isNew: it made something the model had not met.
  void Learnt(bool isNew);
  // Whether the last quarter of the text learnt from met something new at
  // most once in maxBytesPerNew bytes (and there was enough text to tell).
  bool Settled(std::uint64_t maxBytesPerNew) const;

 private:
  // New things met in each kBucketBytes of text learnt.
  std::vector<std::uint32_t> newPerBucket_;
  std::uint64_t added_ = 0;
};

class TrigramModel {
 public:
  TrigramModel();
  // Feeds the next byte of known text; Reset() starts a new run (a gap).
  void Add(std::uint8_t byte);
  void Reset() { run_ = 0; }

  // Bytes seen third after a, b; second between a and c; first before b, c.
  const ByteSet& Third(std::uint8_t a, std::uint8_t b) const { return third_[Pair(a, b)]; }
  const ByteSet& Second(std::uint8_t a, std::uint8_t c) const { return second_[Pair(a, c)]; }
  const ByteSet& First(std::uint8_t b, std::uint8_t c) const { return first_[Pair(b, c)]; }
  const ByteSet& Alphabet() const { return alphabet_; }

  // Whether the last quarter of the text learnt from met new trigrams at
  // most once in maxBytesPerNew bytes (and there was enough text to tell).
  bool Settled(std::uint64_t maxBytesPerNew) const { return novelty_.Settled(maxBytesPerNew); }

 private:
  static std::size_t Pair(std::uint8_t x, std::uint8_t y) { return std::size_t{x} << 8 | y; }

  static constexpr std::size_t kPairs = std::size_t{1} << 16;

  // The three tables of kPairs sets are written all over as they are made:
  // their pages are mapped at once.
  platform::ZeroedPages pages_;
  ByteSet* third_;
  ByteSet* second_;
  ByteSet* first_;
  ByteSet alphabet_;
  NewPerBucket novelty_;
  std::uint8_t last_[2] = {};
  int run_ = 0;
};

}  // namespace recover

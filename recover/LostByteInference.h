#pragma once
// Fills lost bytes from the entry's own text. Every unknown byte after a
// resynchronisation point is a copy of one of the lost positions before it;
// each copy stands in some context of bytes that are known. The known text
// says which bytes follow each context; a lost position is filled only where
// every context of every copy of it allows exactly the same byte.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/ZeroedPages.h"
#include "recover/NgramModel.h"
#include "recover/TrigramModel.h"

namespace recover {

// What the known text says follows each context of kContextBytes bytes.
class ContextIndex {
 public:
  static constexpr int kContextBytes = 8;
  // toLearn: about how many bytes of known text are to come; the table's
  // pages are mapped at once where that many would touch nearly all of them.
  explicit ContextIndex(std::uint64_t toLearn = 0);

  // Feeds the next byte of known text; reset() starts a new run (a gap).
  void Add(std::uint8_t byte);
  // Feeds the next bytes, fetching the slots of the bytes ahead early.
  void Add(const std::uint8_t* data, std::size_t size);
  void Reset() {
    run_ = 0;
    trigrams_.Reset();
    ngrams_.Reset();
  }
  const TrigramModel& trigrams() const { return trigrams_; }
  const NgramModel& ngrams() const { return ngrams_; }
  enum class Found { kNever, kFollowers, kUnsure };
  // The bytes that follow context in the known text (a context is the last
  // kContextBytes bytes, the latest lowest), *many when more than a few, and
  // in *seen how often the context occurs (at most 255).
  // kUnsure: the context may be among those the index had no room for, so
  // what follows it is not known.
  Found Lookup(std::uint64_t context, std::uint8_t* next, int* count, bool* many, int* seen) const;

 private:
  // All zero: empty. Plain bytes, so that a table of them can come from
  // zeroed memory that is never written before it is used.
  struct Slot {
    std::uint32_t fingerprint;  // 0: empty
    std::uint8_t count;         // kMany: more different bytes than next holds
    std::uint8_t next[2];
    std::uint8_t seen;  // occurrences, at most 255
  };
  static constexpr std::uint8_t kMany = 0xFF;
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };

  const Slot* Find(std::uint64_t context) const;

  // The tables are big and few of their pages are touched where little
  // text is learnt: zeroed by the system as they are first touched, rather
  // than all written up front.
  platform::ZeroedPages slotPages_;
  Slot* slots_;
  // A filter of the contexts that found no room: a context absent from both
  // never occurs in the known text.
  std::unique_ptr<std::uint64_t[], Free> unstored_;
  std::uint64_t context_ = 0;
  int run_ = 0;
  TrigramModel trigrams_;
  NgramModel ngrams_;
};

// The lost positions and what the contexts of their copies allow.
class LostPositions {
 public:
  explicit LostPositions(std::size_t count);

  // An unknown byte copying lost position id stands after context.
  void Constrain(std::size_t id, const ContextIndex& index, std::uint64_t context);
  // Fills each position every context allowed exactly one byte for, starts
  // the next round of constraints, and returns how many were filled.
  std::size_t Settle();
  // Drops every value once a round finds a value it contradicts (its
  // contexts were learnt only after it was filled): nothing guessed stays.
  bool Contradicted() const { return !contradicted_.empty(); }
  // The positions whose values were contradicted.
  const std::vector<std::size_t>& ContradictedPositions() const { return contradicted_; }
  void Clear();

  // A value found by other means than the contexts of Constrain.
  void Fill(std::size_t id, std::uint8_t value) { value_[id] = value; }
  bool Known(std::size_t id) const { return value_[id] >= 0; }
  std::uint8_t Value(std::size_t id) const { return static_cast<std::uint8_t>(value_[id]); }

 private:
  struct Allowed {
    std::uint32_t bits[8];  // a set of bytes
    bool constrained;
    bool decided;  // a context seen often enough allowed one byte
    // A context of a copy could not be looked up, or the known text follows
    // it with more than one byte: never filled.
    bool unsure;
  };
  std::vector<Allowed> allowed_;
  std::vector<std::int16_t> value_;  // -1: unknown
  std::vector<std::size_t> contradicted_;
};

}  // namespace recover

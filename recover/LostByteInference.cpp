#include "recover/LostByteInference.h"

#include <cstring>
#include <new>

namespace recover {
namespace {

// Contexts held at most: a bound on memory whatever the entry's size (8 bytes
// each). An entry with more different contexts gets no inference.
constexpr std::size_t kSlotBits = 22;
constexpr std::size_t kProbes = 16;
constexpr std::size_t kUnstoredBits = 25;  // 4 MiB of filter
// Occurrences of a context before what follows it decides a lost byte: a
// context seen once says little about the next.
constexpr int kDecidingSeen = 8;
constexpr std::uint64_t kContextMask = ~std::uint64_t{0};

std::size_t SlotOf(std::uint64_t context) {
  return static_cast<std::size_t>((context * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
}
std::uint32_t FingerprintOf(std::uint64_t context) {
  return static_cast<std::uint32_t>((context * 0xC2B2AE3D27D4EB4Full) >> 32) | 1u;
}
std::size_t FilterBitOf(std::uint64_t context) {
  return static_cast<std::size_t>((context * 0xD6E8FEB86659FD93ull) >> (64 - kUnstoredBits));
}

constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
// Bytes learnt from which nearly every page of the slots is touched: each
// lands on a page at random, so a few times the pages is enough.
constexpr std::uint64_t kPopulatedFrom = 256 * 1024;

template <typename T, typename Free>
std::unique_ptr<T[], Free> Zeroed(std::size_t count) {
  void* p = std::calloc(count, sizeof(T));
  if (p == nullptr) throw std::bad_alloc();
  return std::unique_ptr<T[], Free>(static_cast<T*>(p));
}

}  // namespace

ContextIndex::ContextIndex(std::uint64_t toLearn)
    : slotPages_(kSlots * sizeof(Slot), toLearn >= kPopulatedFrom),
      slots_(static_cast<Slot*>(slotPages_.data())),
      unstored_(Zeroed<std::uint64_t, Free>((std::size_t{1} << kUnstoredBits) / 64)) {}

void ContextIndex::Add(std::uint8_t byte) {
  trigrams_.Add(byte);
  ngrams_.Add(byte);
  if (run_ >= kContextBytes) {
    const std::uint32_t fingerprint = FingerprintOf(context_);
    const std::size_t mask = kSlots - 1;
    std::size_t at = SlotOf(context_);
    Slot* slot = nullptr;
    for (std::size_t probe = 0; probe < kProbes; ++probe, at = (at + 1) & mask) {
      if (slots_[at].fingerprint == fingerprint || slots_[at].fingerprint == 0) {
        slot = &slots_[at];
        break;
      }
    }
    if (slot == nullptr) {
      const std::size_t bit = FilterBitOf(context_);
      unstored_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    } else {
      slot->fingerprint = fingerprint;
      if (slot->seen < 255) ++slot->seen;
      bool seen = slot->count == kMany;
      for (int i = 0; i < slot->count && !seen; ++i) seen = slot->next[i] == byte;
      if (!seen) {
        if (slot->count == sizeof slot->next) {
          slot->count = kMany;
        } else {
          slot->next[slot->count++] = byte;
        }
      }
    }
  }
  context_ = ((context_ << 8) | byte) & kContextMask;
  if (run_ < kContextBytes) ++run_;
}

void ContextIndex::Add(const std::uint8_t* data, std::size_t size) {
  // Each byte looks up a slot far from the last: asking for the slot of the
  // byte kAhead bytes on while this one is looked up hides the wait.
  constexpr std::size_t kAhead = 16;
  std::uint64_t ahead = 0;
  for (std::size_t i = 0; i + 1 < kAhead && i < size; ++i) ahead = (ahead << 8) | data[i];
  for (std::size_t i = 0; i < size; ++i) {
    if (i + kAhead <= size) {
      ahead = ((ahead << 8) | data[i + kAhead - 1]) & kContextMask;
      __builtin_prefetch(&slots_[SlotOf(ahead)]);
    }
    Add(data[i]);
  }
}

const ContextIndex::Slot* ContextIndex::Find(std::uint64_t context) const {
  const std::uint32_t fingerprint = FingerprintOf(context);
  const std::size_t mask = kSlots - 1;
  std::size_t at = SlotOf(context);
  for (std::size_t probe = 0; probe < kProbes; ++probe, at = (at + 1) & mask) {
    if (slots_[at].fingerprint == fingerprint) return &slots_[at];
    if (slots_[at].fingerprint == 0) return nullptr;
  }
  return nullptr;
}

ContextIndex::Found ContextIndex::Lookup(std::uint64_t context, std::uint8_t* next, int* count,
                                         bool* many, int* seen) const {
  const Slot* slot = Find(context);
  if (slot == nullptr) {
    const std::size_t bit = FilterBitOf(context);
    return (unstored_[bit / 64] >> (bit % 64)) & 1u ? Found::kUnsure : Found::kNever;
  }
  *many = slot->count == kMany;
  *seen = slot->seen;
  *count = *many ? 0 : slot->count;
  for (int i = 0; i < *count; ++i) next[i] = slot->next[i];
  return Found::kFollowers;
}

LostPositions::LostPositions(std::size_t count) : allowed_(count), value_(count, -1) {
  for (Allowed& a : allowed_) {
    std::memset(a.bits, 0xFF, sizeof a.bits);
    a.constrained = false;
    a.decided = false;
    a.unsure = false;
  }
}

void LostPositions::Constrain(std::size_t id, const ContextIndex& index, std::uint64_t context) {
  std::uint8_t next[2];
  int count = 0;
  bool many = false;
  int seen = 0;
  const ContextIndex::Found found = index.Lookup(context, next, &count, &many, &seen);
  if (found == ContextIndex::Found::kUnsure) allowed_[id].unsure = true;
  if (found != ContextIndex::Found::kFollowers) return;
  // A context the known text follows with different bytes shows the byte
  // after it varies; a context that happened to be followed by one of them
  // only, however often, would otherwise narrow the position to it.
  if (many || count > 1) allowed_[id].unsure = true;
  if (many) return;
  std::uint32_t bits[8] = {};
  for (int i = 0; i < count; ++i) bits[next[i] >> 5] |= 1u << (next[i] & 31);
  Allowed& a = allowed_[id];
  for (int w = 0; w < 8; ++w) a.bits[w] &= bits[w];
  a.constrained = true;
  a.decided = a.decided || (count == 1 && seen >= kDecidingSeen);
  if (value_[id] >= 0 && (a.bits[value_[id] >> 5] & (1u << (value_[id] & 31))) == 0) {
    contradicted_.push_back(id);
  }
}

std::size_t LostPositions::Settle() {
  std::size_t filled = 0;
  for (std::size_t id = 0; id < allowed_.size(); ++id) {
    Allowed& a = allowed_[id];
    if (a.decided && !a.unsure && value_[id] < 0) {
      int found = -1;
      int members = 0;
      for (int b = 0; b < 256; ++b) {
        if (a.bits[b >> 5] & (1u << (b & 31))) {
          found = b;
          ++members;
        }
      }
      if (members == 1) {
        value_[id] = static_cast<std::int16_t>(found);
        ++filled;
      }
    }
    std::memset(a.bits, 0xFF, sizeof a.bits);
    a.constrained = false;
    a.decided = false;
    a.unsure = false;
  }
  return filled;
}

void LostPositions::Clear() {
  for (auto& v : value_) v = -1;
  contradicted_.clear();
}

}  // namespace recover

#include "recover/NgramModel.h"

namespace recover {
namespace {

constexpr std::uint64_t kHeld = std::uint64_t{1} << 63;
constexpr std::uint64_t kKeyMask = (std::uint64_t{1} << (8 * NgramModel::kLength)) - 1;
// Starts small, so that the few runs of a plain text stay in the cache;
// doubles at half full, up to 8 MiB (a text with more different runs is
// never settled).
constexpr std::size_t kFirstSlots = std::size_t{1} << 12;
constexpr std::size_t kMostSlots = std::size_t{1} << 20;

std::size_t SlotOf(std::uint64_t key, std::size_t slots) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
}

}  // namespace

NgramModel::NgramModel() : slots_(kFirstSlots) {}

void NgramModel::Add(std::uint8_t byte) {
  key_ = ((key_ << 8) | ClassOf(byte)) & kKeyMask;
  if (run_ < kLength) ++run_;
  if (run_ < kLength || full_) {
    novelty_.Learnt(false);
    return;
  }
  const std::uint64_t held = key_ | kHeld;
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = SlotOf(key_, slots_.size());
  while (slots_[at] != 0 && slots_[at] != held) at = (at + 1) & mask;
  const bool isNew = slots_[at] == 0;
  novelty_.Learnt(isNew);
  if (!isNew) return;
  slots_[at] = held;
  if (++held_ * 2 > slots_.size()) Grow();
}

void NgramModel::Grow() {
  if (slots_.size() == kMostSlots) {
    full_ = true;
    return;
  }
  std::vector<std::uint64_t> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const std::uint64_t held : old) {
    if (held == 0) continue;
    std::size_t at = SlotOf(held & kKeyMask, slots_.size());
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = held;
  }
}

bool NgramModel::Has(std::uint64_t key) const {
  const std::uint64_t held = key | kHeld;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = SlotOf(key, slots_.size());; at = (at + 1) & mask) {
    if (slots_[at] == held) return true;
    if (slots_[at] == 0) return false;
  }
}

bool NgramModel::Settled(std::uint64_t maxBytesPerNew) const {
  return !full_ && novelty_.Settled(maxBytesPerNew);
}

}  // namespace recover

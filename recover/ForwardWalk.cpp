#include "recover/ForwardWalk.h"

#include <utility>
#include <vector>

#include "recover/MatchWitness.h"
#include "recover/ResyncSearch.h"
#include "recover/StopAsked.h"

namespace recover {
namespace {

constexpr std::uint64_t kHeldMask = kWalkHeldOutput - 1;
static_assert((kWalkHeldOutput & kHeldMask) == 0 && kWalkHeldOutput >= kDeflateWindow,
              "the held output is a ring of a power of two bytes, a window at least");

// Output decoded from the stream's start, where no copy may reach before
// it, shown to the witness.
class KnownOutput {
 public:
  KnownOutput() : bytes_(kWalkHeldOutput) {}
  void Symbol(std::uint64_t) {}
  void Literal(std::uint8_t byte) {
    Check(byte);
    bytes_[produced_++ & kHeldMask] = byte;
  }
  bool Copy(std::uint32_t length, std::uint32_t distance) {
    if (distance > produced_ || distance > kDeflateWindow) return false;
    Check(bytes_[(produced_ - distance) & kHeldMask]);
    for (std::uint32_t i = 0; i < length; ++i) {
      bytes_[produced_ & kHeldMask] = bytes_[(produced_ - distance) & kHeldMask];
      ++produced_;
    }
    witness_.AfterCopy(length, produced_, distance);
    return true;
  }
  std::uint64_t produced() const { return produced_; }
  std::vector<std::uint8_t> LastWindow() const {
    const std::uint64_t size = produced_ < kDeflateWindow ? produced_ : kDeflateWindow;
    std::vector<std::uint8_t> window(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < window.size(); ++i) {
      window[i] = bytes_[(produced_ - size + i) & kHeldMask];
    }
    return window;
  }
  const MatchWitness& witness() const { return witness_; }
  std::vector<std::uint8_t> TakeBytes() { return std::move(bytes_); }

 private:
  // Only a symbol's first byte can follow a copy: the witness looks at it.
  void Check(std::uint8_t byte) {
    std::uint64_t from = 0;
    if (witness_.Checks(produced_, &from) && bytes_[from & kHeldMask] == byte) {
      witness_.Found(produced_);
    }
  }

  std::vector<std::uint8_t> bytes_;
  std::uint64_t produced_ = 0;
  MatchWitness witness_;
};

}  // namespace

ForwardWalk WalkForward(BitReader& bits, const StreamControl& control) {
  ForwardWalk walk;
  std::uint64_t bit = 0;
  KnownOutput out;
  while (!StopAsked(control)) {
    WalkedBlock block;
    block.outStart = out.produced();
    block.windowBefore = out.LastWindow();
    block.headerRead = ReadBlockHeader(bits, bit, &block.header);
    block.header.headerBit = bit;
    block.endBit = bit;
    walk.recent.push_back(std::move(block));
    if (walk.recent.size() > kBlocksBack + 1) walk.recent.pop_front();
    WalkedBlock& last = walk.recent.back();
    if (!last.headerRead) {
      walk.failed = true;
      break;
    }
    const BlockEnd end = DecodeBlock(bits, last.header, out, kMaxBlockSymbols, &last.endBit);
    last.ended = end == BlockEnd::kEnd;
    walk.failed = !last.ended;
    walk.ranOut = end == BlockEnd::kPastData;
    walk.witnessed = out.witness().found();
    walk.firstEvent = out.witness().first();
    if (walk.failed || walk.witnessed || last.header.final) break;
    bit = last.endBit;
  }
  walk.produced = out.produced();
  walk.held = out.TakeBytes();
  return walk;
}

bool ForwardWalk::HeldOutput(std::uint64_t from, std::uint64_t to,
                             std::vector<std::uint8_t>* out) const {
  if (from > to || to > produced || produced - from > held.size()) return false;
  out->resize(static_cast<std::size_t>(to - from));
  for (std::size_t i = 0; i < out->size(); ++i)
    (*out)[i] = held[static_cast<std::size_t>((from + i) & kHeldMask)];
  return true;
}

}  // namespace recover

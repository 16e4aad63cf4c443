#include "recover/ForwardWalk.h"

#include <optional>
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
  // Output is counted from the first symbol at or after begin to the first
  // at or after end.
  void CountSpan(std::uint64_t begin, std::uint64_t end) {
    spanBegin_ = begin;
    spanEnd_ = end;
  }
  void Symbol(std::uint64_t bit) {
    if (!spanStarted_ && bit >= spanBegin_) {
      spanStarted_ = true;
      spanFrom_ = produced_;
    }
    if (spanStarted_ && !spanEnded_ && bit >= spanEnd_) {
      spanEnded_ = true;
      spanTo_ = produced_;
    }
  }
  std::uint64_t SpanOutput() const {
    if (!spanStarted_) return 0;
    return (spanEnded_ ? spanTo_ : produced_) - spanFrom_;
  }
  void Literal(std::uint8_t byte) {
    Check(byte);
    bytes_[produced_++ & kHeldMask] = byte;
  }
  bool Copy(std::uint32_t length, std::uint32_t distance) {
    if (distance > produced_ || distance > kDeflateWindow) return false;
    Check(bytes_[(produced_ - distance) & kHeldMask]);
    // Held in locals: a byte stored through the ring may alias the members,
    // which would be loaded again after every byte.
    std::uint8_t* const ring = bytes_.data();
    const std::uint64_t start = produced_;
    for (std::uint64_t at = start; at < start + length; ++at) {
      ring[at & kHeldMask] = ring[(at - distance) & kHeldMask];
    }
    produced_ = start + length;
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
  std::uint64_t spanBegin_ = ~std::uint64_t{0};
  std::uint64_t spanEnd_ = ~std::uint64_t{0};
  bool spanStarted_ = false;
  bool spanEnded_ = false;
  std::uint64_t spanFrom_ = 0;
  std::uint64_t spanTo_ = 0;
};

// The walk; with damageBit, to the block that holds it, the witness unheard.
ForwardWalk Walk(BitReader& bits, std::optional<std::uint64_t> damageBit, std::uint64_t spanEndBit,
                 const StreamControl& control) {
  ForwardWalk walk;
  walk.zlibLike = !damageBit;
  std::optional<ForwardWalk> atWitness;  // the walk as it stood where the witness first spoke
  std::uint64_t bit = 0;
  KnownOutput out;
  if (damageBit) out.CountSpan(*damageBit, spanEndBit);
  // The walk as it stands, with the output's last bytes. A walk kept from
  // earlier holds none: the ring has moved on since.
  const auto standing = [&] {
    walk.produced = out.produced();
    walk.held = out.TakeBytes();
    return std::move(walk);
  };
  for (std::uint64_t ordinal = 0; !StopAsked(control); ++ordinal) {
    WalkedBlock block;
    block.outStart = out.produced();
    block.windowBefore = out.LastWindow();
    block.headerRead = ReadBlockHeader(bits, bit, &block.header);
    block.header.headerBit = bit;
    block.endBit = bit;
    walk.recent.push_back(std::move(block));
    if (walk.recent.size() > kBlocksBack + 1) walk.recent.pop_front();
    WalkedBlock& last = walk.recent.back();
    if (last.headerRead) {
      const BlockEnd end = DecodeBlock(bits, last.header, out, kMaxBlockSymbols, &last.endBit);
      last.ended = end == BlockEnd::kEnd;
      walk.ranOut = end == BlockEnd::kPastData;
    }
    walk.failed = !last.ended || (damageBit && last.endBit > *damageBit);
    if (!damageBit && !atWitness && out.witness().found()) {
      walk.witnessed = true;
      walk.firstEvent = out.witness().first();
      if (ordinal > 0) return standing();
      atWitness = walk;
    }
    if (walk.failed || last.header.final) {
      if (damageBit) {
        walk.spanOutput = out.SpanOutput();
        walk.spanStored =
            last.header.type == BlockType::kStored && *damageBit >= last.header.dataBit;
      }
      if (!atWitness) return standing();
      if (!walk.failed) atWitness->cleanPastWitness = true;
      if (!walk.failed || ordinal <= kBlocksBack) return *atWitness;
      walk.witnessed = false;
      walk.firstEvent = 0;
      walk.zlibLike = false;
      return standing();
    }
    bit = last.endBit;
  }
  if (atWitness) return *atWitness;
  return standing();
}

}  // namespace

ForwardWalk WalkForward(BitReader& bits, const StreamControl& control) {
  return Walk(bits, std::nullopt, 0, control);
}

ForwardWalk WalkToDamage(BitReader& bits, std::uint64_t damageBit, std::uint64_t spanEndBit,
                         const StreamControl& control) {
  return Walk(bits, damageBit, spanEndBit, control);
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

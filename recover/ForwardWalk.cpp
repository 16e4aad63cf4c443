#include "recover/ForwardWalk.h"

#include <optional>
#include <vector>

#include "recover/MatchWitness.h"
#include "recover/ResyncSearch.h"
#include "recover/StopAsked.h"

namespace recover {
namespace {

constexpr std::uint32_t kWindowMask = kDeflateWindow - 1;

// Output decoded from the stream's start, where no copy may reach before
// it, shown to the witness.
class KnownOutput {
 public:
  KnownOutput() : bytes_(kDeflateWindow) {}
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
    bytes_[produced_++ & kWindowMask] = byte;
  }
  bool Copy(std::uint32_t length, std::uint32_t distance) {
    if (distance > produced_ || distance > kDeflateWindow) return false;
    Check(bytes_[(produced_ - distance) & kWindowMask]);
    for (std::uint32_t i = 0; i < length; ++i) {
      bytes_[produced_ & kWindowMask] = bytes_[(produced_ - distance) & kWindowMask];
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
      window[i] = bytes_[(produced_ - size + i) & kWindowMask];
    }
    return window;
  }
  const MatchWitness& witness() const { return witness_; }

 private:
  // Only a symbol's first byte can follow a copy: the witness looks at it.
  void Check(std::uint8_t byte) {
    std::uint64_t from = 0;
    if (witness_.Checks(produced_, &from) && bytes_[from & kWindowMask] == byte) {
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
      if (ordinal > 0) return walk;
      atWitness = walk;
    }
    if (walk.failed || last.header.final) {
      if (damageBit) {
        walk.spanOutput = out.SpanOutput();
        walk.spanStored =
            last.header.type == BlockType::kStored && *damageBit >= last.header.dataBit;
      }
      if (!atWitness) return walk;
      if (!walk.failed) atWitness->cleanPastWitness = true;
      if (!walk.failed || ordinal <= kBlocksBack) return *atWitness;
      walk.witnessed = false;
      walk.firstEvent = 0;
      walk.zlibLike = false;
      return walk;
    }
    bit = last.endBit;
  }
  return atWitness ? *atWitness : walk;
}

}  // namespace

ForwardWalk WalkForward(BitReader& bits, const StreamControl& control) {
  return Walk(bits, std::nullopt, 0, control);
}

ForwardWalk WalkToDamage(BitReader& bits, std::uint64_t damageBit, std::uint64_t spanEndBit,
                         const StreamControl& control) {
  return Walk(bits, damageBit, spanEndBit, control);
}

}  // namespace recover

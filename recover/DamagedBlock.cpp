#include "recover/DamagedBlock.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "recover/ConstantRun.h"
#include "recover/MatchWitness.h"

namespace recover {
namespace {

// Bit positions tried, after where decoding went wrong, for picking up the
// damaged block's own codes again.
constexpr std::uint64_t kResyncTries = 32;
// Symbols whose starts are kept per way of reading the bits after a run:
// the ways agree within a few dozen symbols, or not at all.
constexpr std::size_t kMaxStarts = 4096;
// The longest symbol: a 15-bit length code with 5 extra bits and a 15-bit
// distance code with 13.
constexpr std::uint64_t kLongestSymbol = 48;
// Symbols after the first one from which the rest of the damaged block reads
// without a refused copy, before its codes are trusted again. That first
// clean symbol is not proof that the damage is behind it: a start inside the
// damage is refused only once its own output (or the kept prefix) holds a
// copy the witness refuses, and one near the damage's end reads a few
// garbage symbols before the bits fall into step with the true ones, too few
// to show one. Nor can anything read from the bits prove it, since garbage
// falls into step and ends at the chain just as intact bits do. What makes
// the margin safe is its size against that overshoot: over the table of
// damaged entries, clean starts lay up to 310 compressed bytes (a few hundred
// symbols) inside 4 KiB of noise, and 2,048 symbols later was always more
// than 2 KiB past the noise's end. A start trusted too early would write
// what the rest of the noise decodes to as known bytes, caught only where
// the writing pass's witness refuses a copy that meets them.
constexpr std::size_t kCleanSymbols = 2048;
// Symbols the checks of candidates may decode in all.
constexpr std::uint64_t kCandidateSymbols = 16 * 1024 * 1024;
// A window cell of the check from a candidate that holds no known byte.
constexpr std::int16_t kUnknownCell = -1;
// Output kept before the first refused copy, and the symbol starts held to
// find it: damaged bits decode to a few symbols before one is refused.
constexpr std::uint64_t kRefusalMargin = 4096;
constexpr std::size_t kMarginStarts = 8192;
// Output held while reading through the damage: the window before the kept
// part, and the margin after it.
constexpr std::uint32_t kThroughWindow = 2 * kDeflateWindow;

// Records where the first kMaxStarts symbols of a block start and how much
// output came before each; counts the whole block's output.
class SymbolStarts {
 public:
  struct Start {
    std::uint64_t bit;
    std::uint64_t out;
  };
  void Symbol(std::uint64_t bit) {
    if (starts_.size() < kMaxStarts) starts_.push_back({bit, produced_});
  }
  void Literal(std::uint8_t) { ++produced_; }
  bool Copy(std::uint32_t length, std::uint32_t distance) {
    produced_ += length;
    return distance <= kDeflateWindow;
  }
  const std::vector<Start>& starts() const { return starts_; }
  std::uint64_t produced() const { return produced_; }
  // The start of the symbol at bit, if one starts there.
  const Start* At(std::uint64_t bit) const {
    const auto at = std::lower_bound(starts_.begin(), starts_.end(), bit,
                                     [](const Start& s, std::uint64_t b) { return s.bit < b; });
    return at != starts_.end() && at->bit == bit ? &*at : nullptr;
  }

 private:
  std::vector<Start> starts_;
  std::uint64_t produced_ = 0;
};

// Counts a block's output before the last symbol that starts at or before a
// bit: every symbol before that one lies wholly before the bit.
class OutputBefore {
 public:
  explicit OutputBefore(std::uint64_t bit) : bit_(bit) {}
  void Symbol(std::uint64_t bit) {
    if (bit <= bit_) kept_ = produced_;
  }
  void Literal(std::uint8_t) { ++produced_; }
  bool Copy(std::uint32_t length, std::uint32_t distance) {
    produced_ += length;
    return distance <= kDeflateWindow;
  }
  std::uint64_t kept() const { return kept_; }

 private:
  std::uint64_t bit_;
  std::uint64_t kept_ = 0;
  std::uint64_t produced_ = 0;
};

// The damaged block read from past the damage: the first symbol on which all
// ways of reading the bits from one of the kLongestSymbol bits at fromBit on
// agree, among the ways that end exactly at chainStart. One of the bits
// starts a true symbol, as none is longer, and intact bits read from there
// end exactly there: a way that fails or ends elsewhere (a false end-of-block
// code read before it fell into step) is not the true one, and leaving it out
// keeps the true one among those that agree. Fills r's header and output.
bool AgreeAfter(BitReader& bits, const BlockHeader& header, std::uint64_t fromBit,
                std::uint64_t chainStart, Resumption* r) {
  std::vector<SymbolStarts> ways;
  for (std::uint64_t i = 0; i < kLongestSymbol; ++i) {
    BlockHeader from = header;
    from.dataBit = fromBit + i;
    SymbolStarts way;
    std::uint64_t end = 0;
    if (DecodeBlock(bits, from, way, kMaxBlockSymbols, &end) == BlockEnd::kEnd &&
        end == chainStart) {
      ways.push_back(std::move(way));
    }
  }
  if (ways.empty()) return false;
  for (const SymbolStarts::Start& s : ways.back().starts()) {
    const bool common = std::all_of(ways.begin(), ways.end() - 1,
                                    [&](const SymbolStarts& w) { return w.At(s.bit) != nullptr; });
    if (!common) continue;
    r->header = header;
    r->header.dataBit = s.bit;
    r->output = ways.back().produced() - s.out;
    return true;
  }
  return false;
}

// The damaged block's output read on through the damage, every byte taken
// as decoded, so that the witness sees what damaged bits make: where it
// refuses a copy (or decoding has to skip past a code), the bits before are
// damaged.
class ThroughDamage {
 public:
  struct Start {
    std::uint64_t bit;
    std::uint64_t out;
  };

  explicit ThroughDamage(const WalkedBlock& block)
      : bytes_(kThroughWindow), blockStart_(block.outStart), produced_(block.outStart) {
    const std::vector<std::uint8_t>& before = block.windowBefore;
    for (std::size_t i = 0; i < before.size(); ++i) {
      bytes_[(produced_ - before.size() + i) & (kThroughWindow - 1)] = before[i];
    }
    windowBefore_ = before.size();
    known_ = windowBefore_;
  }
  void Symbol(std::uint64_t bit) {
    if (!refused_) {
      margin_.push_back({bit, produced_});
      if (margin_.size() > kMarginStarts) margin_.erase(margin_.begin(), margin_.begin() + 1024);
    } else if (after_.size() < kMaxBlockSymbols) {
      after_.push_back({bit, produced_});
    }
  }
  void Literal(std::uint8_t byte) { Put(byte); }
  bool Copy(std::uint32_t length, std::uint32_t distance) {
    if (distance > known_) return false;
    for (std::uint32_t i = 0; i < length; ++i) {
      Put(bytes_[(produced_ - distance) & (kThroughWindow - 1)]);
    }
    witness_.AfterCopy(length, produced_, distance);
    return true;
  }
  // Decoding failed at the current symbol and goes on after it.
  void Refuse() {
    if (!refused_) First();
    refused_ = true;
  }

  bool refused() const { return refused_; }
  std::uint64_t keptOut() const { return keptOut_ - blockStart_; }
  std::uint64_t keptBit() const { return keptBit_; }
  const std::vector<std::uint8_t>& prefixWindow() const { return prefixWindow_; }
  std::uint64_t keptAt() const { return keptOut_; }  // an output position
  std::uint64_t produced() const { return produced_; }
  // The symbols read from the first refusal on.
  const std::vector<Start>& after() const { return after_; }

 private:
  void Put(std::uint8_t byte) {
    const std::uint64_t at = produced_++;
    std::uint64_t from = 0;
    if (witness_.Checks(at, &from) && bytes_[from & (kThroughWindow - 1)] == byte) Refuse();
    bytes_[at & (kThroughWindow - 1)] = byte;
    if (known_ < kDeflateWindow) ++known_;
  }
  // The first refusal: the output up to kRefusalMargin before it is kept,
  // from a symbol's start, with the window before it.
  void First() {
    keptOut_ = blockStart_;
    keptBit_ = 0;
    for (auto s = margin_.rbegin(); s != margin_.rend(); ++s) {
      if (s->out + kRefusalMargin <= produced_) {
        keptOut_ = s->out;
        keptBit_ = s->bit;
        break;
      }
    }
    // The oldest output still held: the window before the block, or what the
    // ring has not written over.
    std::uint64_t floor = blockStart_ - windowBefore_;
    if (produced_ >= kThroughWindow) floor = std::max(floor, produced_ - kThroughWindow);
    const std::uint64_t held =
        keptOut_ >= floor ? std::min<std::uint64_t>(kDeflateWindow, keptOut_ - floor) : 0;
    prefixWindow_.resize(static_cast<std::size_t>(held));
    for (std::size_t i = 0; i < prefixWindow_.size(); ++i) {
      prefixWindow_[i] = bytes_[(keptOut_ - held + i) & (kThroughWindow - 1)];
    }
  }

  std::vector<std::uint8_t> bytes_;
  std::uint64_t blockStart_;
  std::uint64_t produced_;
  std::uint64_t windowBefore_ = 0;
  std::uint64_t known_ = 0;  // bytes of the window copies may reach
  MatchWitness witness_;
  bool refused_ = false;
  std::vector<Start> margin_;
  std::vector<Start> after_;
  std::uint64_t keptOut_ = 0;
  std::uint64_t keptBit_ = 0;
  std::vector<std::uint8_t> prefixWindow_;
};

// The damaged block read from a candidate symbol on, with nothing before it
// known but the prefix kept before the damage: a copy refused among known
// bytes shows the candidate lies in the damage. Stops at the first refusal.
class FromCandidate {
 public:
  // The candidate's output lands at position; prefix holds the bytes before
  // prefixEnd, oldest first.
  FromCandidate(std::uint64_t position, const std::vector<std::uint8_t>& prefix,
                std::uint64_t prefixEnd)
      : cells_(kDeflateWindow, kUnknownCell), produced_(position) {
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      const std::uint64_t at = prefixEnd - prefix.size() + i;
      if (at < position && at + kDeflateWindow >= position) {
        cells_[at & (kDeflateWindow - 1)] = prefix[i];
      }
    }
  }
  void Symbol(std::uint64_t) { ++symbols_; }
  void Literal(std::uint8_t byte) { Put(byte); }
  bool Copy(std::uint32_t length, std::uint32_t distance) {
    if (refused_ || distance > kDeflateWindow) return false;
    for (std::uint32_t i = 0; i < length; ++i) {
      Put(cells_[(produced_ - distance) & (kDeflateWindow - 1)]);
    }
    witness_.AfterCopy(length, produced_, distance);
    return true;
  }
  bool refused() const { return refused_; }
  std::uint64_t symbols() const { return symbols_; }

 private:
  void Put(std::int16_t cell) {
    const std::uint64_t at = produced_++;
    std::uint64_t from = 0;
    if (witness_.Checks(at, &from) && cell != kUnknownCell &&
        cells_[from & (kDeflateWindow - 1)] == cell) {
      refused_ = true;
    }
    cells_[at & (kDeflateWindow - 1)] = cell;
  }

  std::vector<std::int16_t> cells_;
  std::uint64_t produced_;
  std::uint64_t symbols_ = 0;
  MatchWitness witness_;
  bool refused_ = false;
};

// The first of through's symbols from which the damaged block reads to its
// end at chainStart with no copy refused. Where the entry's size places the
// block's end (blockEnd), each candidate's output is placed to end there, so
// that its copies back over the lost span meet the kept prefix; otherwise
// only its own output can refuse it. Candidates are tried one by one: a
// candidate inside the damage may read a long way before a copy shows it, so
// one refused rules out no later one. Gives up after kCandidateSymbols
// symbols decoded.
const ThroughDamage::Start* FirstClean(BitReader& bits, const BlockHeader& header,
                                       const ThroughDamage& through, std::uint64_t chainStart,
                                       std::optional<std::uint64_t> blockEnd) {
  const std::vector<std::uint8_t> none;
  const std::vector<std::uint8_t>& prefix = blockEnd ? through.prefixWindow() : none;
  std::uint64_t spent = 0;
  for (const ThroughDamage::Start& at : through.after()) {
    const std::uint64_t after = through.produced() - at.out;
    // A candidate whose output would reach back over the kept output lies
    // in the damage: its output is longer than the true output after it.
    if (blockEnd && after > *blockEnd - through.keptAt()) continue;
    // Unplaced, the candidate's output starts a window after the kept one:
    // no copy of it meets a kept byte.
    const std::uint64_t position = blockEnd ? *blockEnd - after : through.keptAt() + kDeflateWindow;
    FromCandidate check(position, prefix, through.keptAt());
    BlockHeader from = header;
    from.dataBit = at.bit;
    std::uint64_t end = 0;
    const BlockEnd how = DecodeBlock(bits, from, check, kMaxBlockSymbols, &end);
    if (how == BlockEnd::kEnd && end == chainStart && !check.refused()) return &at;
    spent += check.symbols();
    if (spent > kCandidateSymbols) return nullptr;
  }
  return nullptr;
}

}  // namespace

DamageSite LocateDamage(ChainFinder& finder, const ForwardWalk& walk, std::uint64_t chainStart) {
  for (std::size_t i = walk.recent.size(); i-- > 0;) {
    const WalkedBlock& b = walk.recent[i];
    if (!b.headerRead || b.header.headerBit >= chainStart || b.header.type == BlockType::kStored) {
      continue;
    }
    if (b.ended && b.endBit == chainStart) return {i, b.header.dataBit, true};
    for (std::uint64_t t = 0; t < kResyncTries && b.endBit + t < chainStart; ++t) {
      if (finder.EndsAt(b.header, b.endBit + t, chainStart)) return {i, b.endBit + t, true};
    }
  }
  // No block's codes lead to the chain (the damage may have taken a block
  // header): only the blocks before all of the recent ones are trusted.
  return {0, chainStart, false};
}

std::optional<Resumption> ResumeAfterRun(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                                         BitReader& bits, const BlockHeader& header,
                                         std::uint64_t chainStart) {
  const auto run =
      FindConstantRuns(file, dataOffset + header.dataBit / 8, dataOffset + chainStart / 8);
  if (!run) return std::nullopt;
  const std::uint64_t runStartBit = (run->start - dataOffset) * 8;
  const std::uint64_t runEndBit = (run->end - dataOffset) * 8;
  OutputBefore before(runStartBit);
  std::uint64_t end = 0;
  DecodeBlock(bits, header, before, kMaxBlockSymbols, &end);

  Resumption r;
  if (!AgreeAfter(bits, header, runEndBit, chainStart, &r)) return std::nullopt;
  r.keptOut = before.kept();
  r.lostStartBit = runStartBit;
  return r;
}

std::optional<Resumption> ResumeAfterNoise(BitReader& bits, const WalkedBlock& damaged,
                                           std::uint64_t chainStart,
                                           std::optional<std::uint64_t> blockEnd) {
  if (!damaged.headerRead || damaged.header.type == BlockType::kStored) return std::nullopt;
  ThroughDamage out(damaged);
  BlockHeader from = damaged.header;
  for (;;) {
    std::uint64_t end = 0;
    const BlockEnd how = DecodeBlock(bits, from, out, kMaxBlockSymbols, &end);
    if (how == BlockEnd::kEnd && end == chainStart) break;
    if (how == BlockEnd::kPastData || how == BlockEnd::kTooLong || end >= chainStart) {
      return std::nullopt;
    }
    // A code that does not decode, or an end before the block's: damaged
    // bits; decoding goes on from the next bit.
    out.Refuse();
    from.dataBit = end + 1;
  }
  if (!out.refused() || (blockEnd && *blockEnd < out.keptAt())) return std::nullopt;
  const ThroughDamage::Start* clean = FirstClean(bits, damaged.header, out, chainStart, blockEnd);
  if (clean == nullptr || out.after().data() + out.after().size() - clean <=
                              static_cast<std::ptrdiff_t>(kCleanSymbols)) {
    return std::nullopt;
  }
  const ThroughDamage::Start* trusted = clean + kCleanSymbols;
  Resumption r;
  if (!AgreeAfter(bits, damaged.header, trusted->bit, chainStart, &r)) return std::nullopt;
  r.keptOut = out.keptOut();
  r.lostStartBit = out.keptOut() == 0 ? damaged.header.headerBit : out.keptBit();
  return r;
}

}  // namespace recover

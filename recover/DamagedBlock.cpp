#include "recover/DamagedBlock.h"

#include <algorithm>
#include <vector>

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
// Identical bytes in a row that mark damaged compressed data.
constexpr std::uint64_t kConstantRun = 16;
constexpr std::size_t kReadChunk = 64 * 1024;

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

// A run of identical bytes in the compressed data: a zeroed or blanked
// sector. Real deflate data holds such runs only for output that is one byte
// repeated, where treating it as damage costs little.
struct ConstantRun {
  std::uint64_t start = 0;  // archive offsets
  std::uint64_t end = 0;
};

// From the first run's start to the last run's end in [begin, end).
std::optional<ConstantRun> FindConstantRuns(platform::ReadOnlyFile& file, std::uint64_t begin,
                                            std::uint64_t end) {
  std::vector<std::uint8_t> chunk(kReadChunk);
  std::optional<ConstantRun> found;
  std::uint64_t run = 0;
  int last = -1;
  for (std::uint64_t at = begin; at < end;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - at));
    const std::size_t got = file.ReadAt(at, chunk.data(), want);
    for (std::size_t i = 0; i < got; ++i) {
      run = chunk[i] == last ? run + 1 : 1;
      last = chunk[i];
      if (run < kConstantRun) continue;
      const std::uint64_t runEnd = at + i + 1;
      if (!found) found = ConstantRun{runEnd - run, runEnd};
      found->end = runEnd;
    }
    if (got < want) break;
    at += got;
  }
  return found;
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

  std::vector<SymbolStarts> ways(kLongestSymbol);
  for (std::uint64_t i = 0; i < kLongestSymbol; ++i) {
    BlockHeader from = header;
    from.dataBit = runEndBit + i;
    if (DecodeBlock(bits, from, ways[i], kMaxBlockSymbols, &end) != BlockEnd::kEnd ||
        end != chainStart) {
      return std::nullopt;
    }
  }
  for (const SymbolStarts::Start& s : ways.back().starts()) {
    const bool common = std::all_of(ways.begin(), ways.end() - 1,
                                    [&](const SymbolStarts& w) { return w.At(s.bit) != nullptr; });
    if (!common) continue;
    Resumption r;
    r.keptOut = before.kept();
    r.lostStartBit = runStartBit;
    r.header = header;
    r.header.dataBit = s.bit;
    r.output = ways.back().produced() - s.out;
    return r;
  }
  return std::nullopt;
}

}  // namespace recover

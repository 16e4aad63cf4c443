#pragma once
// Finds where a deflate stream can be picked up again after damage: a bit
// position where a block starts whose chain of blocks reaches the stream's
// end. One lucky header proves nothing; a chain of blocks that each decode to
// their end-of-block code and end where the entry's data ends does.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "recover/BitReader.h"
#include "recover/DeflateBlock.h"

namespace recover {

// Most symbols one block may hold: far above what deflaters write.
constexpr std::uint64_t kMaxBlockSymbols = 1 << 20;

class ChainFinder {
 public:
  // isEnd(bit): whether a final block ending at bit ends the entry's data.
  ChainFinder(BitReader& bits, std::function<bool(std::uint64_t)> isEnd)
      : bits_(bits), isEnd_(std::move(isEnd)) {}

  // Output from the block at bit to the stream's end when its chain reaches
  // the end; *symbols grows by the symbols decoded to find out.
  std::optional<std::uint64_t> OutputToEnd(std::uint64_t bit, std::uint64_t* symbols);

  // The first bit in [from, to) where a stored or dynamic block starts whose
  // chain reaches the end (a fixed block's three header bits would match
  // almost anywhere). Gives up once refused chains have decoded more than
  // symbolBudget symbols or takeBytes(bytes read) says no.
  std::optional<std::uint64_t> FindChainStart(std::uint64_t from, std::uint64_t to,
                                              std::uint64_t symbolBudget,
                                              const std::function<bool(std::uint64_t)>& takeBytes);

  // A block decoded with the tables of header from bit ends with its
  // end-of-block code exactly at target.
  bool EndsAt(const BlockHeader& header, std::uint64_t bit, std::uint64_t target);

  // Where the last confirmed chain's final block ends.
  std::uint64_t streamEndBit() const { return streamEndBit_; }

 private:
  BitReader& bits_;
  std::function<bool(std::uint64_t)> isEnd_;
  std::map<std::uint64_t, std::uint64_t> confirmed_;  // block start -> output to the end
  std::uint64_t streamEndBit_ = 0;
};

// Counts output after a resynchronisation point: the window before it is
// unknown, so any distance within it may be right.
struct UnknownWindowCount {
  std::uint64_t produced = 0;
  std::uint64_t symbols = 0;
  void Symbol(std::uint64_t) {}
  void Literal(std::uint8_t) {
    ++produced;
    ++symbols;
  }
  bool Copy(std::uint32_t length, std::uint32_t distance) {
    produced += length;
    ++symbols;
    return distance <= kDeflateWindow;
  }
};

}  // namespace recover

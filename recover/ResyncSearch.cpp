#include "recover/ResyncSearch.h"

#include <algorithm>
#include <vector>

namespace recover {
namespace {

constexpr int kTypeBits = 3;  // the final flag and the two type bits
constexpr std::uint32_t kTypeStored = 0;
constexpr std::uint32_t kTypeDynamic = 2;
// How often the search asks its budgets, in bit positions.
constexpr std::uint64_t kBudgetStep = 4096;

}  // namespace

std::optional<std::uint64_t> ChainFinder::OutputToEnd(std::uint64_t bit, std::uint64_t* symbols) {
  struct Link {
    std::uint64_t bit;
    std::uint64_t produced;
  };
  std::vector<Link> path;
  std::uint64_t toEnd = 0;
  for (;;) {
    if (auto known = confirmed_.find(bit); known != confirmed_.end()) {
      toEnd = known->second;
      break;
    }
    BlockHeader header;
    if (!ReadBlockHeader(bits_, bit, &header)) return std::nullopt;
    UnknownWindowCount count;
    std::uint64_t end = 0;
    const BlockEnd how = DecodeBlock(bits_, header, count, kMaxBlockSymbols, &end);
    *symbols += count.symbols + 1;
    if (how != BlockEnd::kEnd) return std::nullopt;
    path.push_back({bit, count.produced});
    if (header.final) {
      if (!isEnd_(end)) return std::nullopt;
      streamEndBit_ = end;
      break;
    }
    bit = end;
  }
  for (auto link = path.rbegin(); link != path.rend(); ++link) {
    toEnd += link->produced;
    confirmed_[link->bit] = toEnd;
  }
  return toEnd;
}

std::optional<std::uint64_t> ChainFinder::FindChainStart(
    std::uint64_t from, std::uint64_t to, std::uint64_t symbolBudget,
    const std::function<bool(std::uint64_t)>& takeBytes) {
  to = std::min(to, bits_.bitCount());
  std::uint64_t spent = 0;
  std::uint64_t charged = bits_.bytesLoaded();
  for (std::uint64_t bit = from; bit + kTypeBits <= to; ++bit) {
    if ((bit - from) % kBudgetStep == 0) {
      if (spent > symbolBudget || !takeBytes(bits_.bytesLoaded() - charged)) return std::nullopt;
      charged = bits_.bytesLoaded();
    }
    const std::uint32_t type = (bits_.Peek(bit) >> 1) & 3u;
    if (type != kTypeStored && type != kTypeDynamic) continue;
    BlockHeader header;
    if (!ReadBlockHeader(bits_, bit, &header)) continue;
    std::uint64_t symbols = 0;
    if (OutputToEnd(bit, &symbols)) return bit;
    spent += symbols;
  }
  return std::nullopt;
}

bool ChainFinder::EndsAt(const BlockHeader& header, std::uint64_t bit, std::uint64_t target) {
  if (header.type == BlockType::kStored) return false;
  BlockHeader from = header;
  from.dataBit = bit;
  UnknownWindowCount count;
  std::uint64_t end = 0;
  return DecodeBlock(bits_, from, count, kMaxBlockSymbols, &end) == BlockEnd::kEnd && end == target;
}

}  // namespace recover

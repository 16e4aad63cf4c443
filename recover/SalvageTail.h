#pragma once
// Decodes what follows the damage, as a salvage plan has it: the rest of the
// damaged block (where its codes were picked up again) and the chain after
// it, into a window whose cells are known bytes or name the lost position
// they copy.

#include <cstdint>
#include <vector>

#include "recover/BitReader.h"
#include "recover/DataStream.h"
#include "recover/DeflateBlock.h"
#include "recover/MatchWitness.h"
#include "recover/ResyncSearch.h"
#include "recover/SalvagePlan.h"
#include "recover/StopAsked.h"

namespace recover {

// A window cell below this is a known byte; from it on, the lost position
// (cell - kUnknownBase) of the window before the resynchronisation point.
constexpr std::uint32_t kUnknownBase = 256;

// Output after the resynchronisation point: each window cell is a known byte
// or names the lost position it copies; onCell sees every cell produced.
template <typename OnCell>
class TailCells {
 public:
  TailCells(std::vector<std::uint32_t> window, OnCell& onCell)
      : window_(std::move(window)), onCell_(onCell) {}
  void Symbol(std::uint64_t) {}
  void Literal(std::uint8_t byte) {
    Check(byte);
    Put(byte);
  }
  bool Copy(std::uint32_t length, std::uint32_t distance) {
    if (distance > kDeflateWindow) return false;
    Check(window_[(position_ - distance) & kMask]);
    for (std::uint32_t i = 0; i < length; ++i) Put(window_[(position_ - distance) & kMask]);
    witness_.AfterCopy(length, position_, distance);
    return true;
  }
  // The witness refused a copy among known bytes.
  bool witnessed() const { return witness_.found(); }
  std::uint64_t produced() const { return position_; }

 private:
  static constexpr std::uint32_t kMask = kDeflateWindow - 1;

  // Only a symbol's first cell can follow a copy: the witness looks at it.
  void Check(std::uint32_t cell) {
    std::uint64_t from = 0;
    if (witness_.Checks(position_, &from) && cell < kUnknownBase && window_[from & kMask] == cell) {
      witness_.Found(position_);
    }
  }
  void Put(std::uint32_t cell) {
    window_[position_++ & kMask] = cell;
    onCell_(cell);
  }

  std::vector<std::uint32_t> window_;
  OnCell& onCell_;
  std::uint64_t position_ = 0;
  MatchWitness witness_;
};

// Decodes the tail as planned, from where the damaged block's codes were
// picked up (if they were) through the chain, until enough cells are out;
// false when stopped.
template <typename OnCell>
bool DecodeTail(BitReader& bits, const SalvagePlan& plan, const std::vector<std::uint32_t>& window,
                OnCell onCell, const StreamControl& control, bool* witnessed = nullptr,
                std::uint64_t enough = ~std::uint64_t{0}) {
  if (!plan.hasTail) return true;
  TailCells<OnCell> tail(window, onCell);
  std::uint64_t end = 0;
  if (plan.damage.insideBlock) DecodeBlock(bits, plan.resumeHeader, tail, kMaxBlockSymbols, &end);
  for (std::uint64_t bit = plan.chainStart;;) {
    if (StopAsked(control)) return false;
    BlockHeader header;
    if (!ReadBlockHeader(bits, bit, &header)) break;
    if (DecodeBlock(bits, header, tail, kMaxBlockSymbols, &end) != BlockEnd::kEnd) break;
    if (header.final || tail.produced() >= enough) break;
    bit = end;
  }
  if (witnessed) *witnessed = tail.witnessed();
  return true;
}

// The last window's worth of the prefix, for the cells before the tail that
// lie within it.
class LastBytes {
 public:
  LastBytes();
  // The bytes before end, oldest first.
  LastBytes(const std::vector<std::uint8_t>& window, std::uint64_t end);
  void Add(const std::uint8_t* data, std::size_t size);
  // Whether the byte at offset of the prefix is held.
  bool Holds(std::uint64_t offset) const {
    return offset >= first_ && offset < count_ && offset + kDeflateWindow >= count_;
  }
  std::uint8_t At(std::uint64_t offset) const { return bytes_[offset & (kDeflateWindow - 1)]; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t first_ = 0;
  std::uint64_t count_ = 0;
};

// The window the tail starts with: cell i holds output position
// tailOffset - kDeflateWindow + i, known where it lies in the prefix.
std::vector<std::uint32_t> StartWindow(const LastBytes& prefix, std::uint64_t tailOffset,
                                       bool placed);

}  // namespace recover

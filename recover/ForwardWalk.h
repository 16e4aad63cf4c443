#pragma once
// Decodes a deflate stream from its start, block by block, until a block
// does not decode or a copy shows that the bits read are damaged: where the
// damage lies, and the last blocks before it, which may hold it.

#include <cstdint>
#include <deque>
#include <vector>

#include "recover/BitReader.h"
#include "recover/DataStream.h"
#include "recover/DeflateBlock.h"

namespace recover {

// Blocks before the one that failed that may hold the damage: decoding on
// through damaged bits can pass a few false end-of-block codes first.
constexpr std::size_t kBlocksBack = 4;

struct WalkedBlock {
  BlockHeader header;
  bool headerRead = false;
  bool ended = false;          // decoded to its end-of-block code
  std::uint64_t endBit = 0;    // where decoding it ended or failed
  std::uint64_t outStart = 0;  // output before it
  // The last window of output before it, oldest first: the bytes its copies
  // may reach.
  std::vector<std::uint8_t> windowBefore;
};

// Output the walk holds back from where it stopped: the part of the prefix a
// salvage learns from, and room for the blocks decoded past the prefix.
constexpr std::size_t kWalkHeldOutput = std::size_t{8} << 20;

struct ForwardWalk {
  std::deque<WalkedBlock> recent;  // the last blocks, the one the walk stopped in last
  bool failed = false;             // a block did not decode
  bool ranOut = false;             // it ran past the end of the data
  bool witnessed = false;          // a copy no deflater writes was found in the last block
  std::uint64_t firstEvent = 0;    // output position of the first copy it refused
  // The last kWalkHeldOutput bytes of output, output position p at
  // p % kWalkHeldOutput, of the produced bytes decoded.
  std::vector<std::uint8_t> held;
  std::uint64_t produced = 0;
  // Copies the output from `from` to `to` into out; false when not all of it
  // is held.
  bool HeldOutput(std::uint64_t from, std::uint64_t to, std::vector<std::uint8_t>* out) const;
};

// Decodes from the start until a block fails, the block in which the witness
// found damage ends, or the stream ends.
ForwardWalk WalkForward(BitReader& bits, const StreamControl& control);

}  // namespace recover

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

struct ForwardWalk {
  std::deque<WalkedBlock> recent;  // the last blocks, the one the walk stopped in last
  bool failed = false;             // a block did not decode
  bool ranOut = false;             // it ran past the end of the data
  bool witnessed = false;          // a copy no deflater writes was found in the last block
  std::uint64_t firstEvent = 0;    // output position of the first copy it refused
};

// Decodes from the start until a block fails, the block in which the witness
// found damage ends, or the stream ends.
ForwardWalk WalkForward(BitReader& bits, const StreamControl& control);

}  // namespace recover

#pragma once
// Decodes a deflate stream from its start, block by block, until a block
// does not decode or a copy shows that the bits read are damaged: where the
// damage lies, and the last blocks before it, which may hold it. Whether such
// a copy shows damage at all depends on the deflater: the walk tells.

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
  // The deflater may be of the zlib family: no copy the witness refuses lies
  // in a block known to be intact. When false, the witness is to be trusted
  // nowhere in the stream, and the walk went on to the block that failed.
  bool zlibLike = true;
  // The witness refused a copy in the first block, yet the stream decoded on
  // to its final block without a failure: the walk is as it stood in the
  // first block, and where the damage lies is for other evidence to say.
  bool cleanPastWitness = false;
  // Walked to a damage span: the output of the symbols that start in it,
  // and whether it lies in a stored block's data.
  std::uint64_t spanOutput = 0;
  bool spanStored = false;
  // The last kWalkHeldOutput bytes of output, output position p at
  // p % kWalkHeldOutput, of the produced bytes decoded.
  std::vector<std::uint8_t> held;
  std::uint64_t produced = 0;
  // Copies the output from `from` to `to` into out; false when not all of it
  // is held.
  bool HeldOutput(std::uint64_t from, std::uint64_t to, std::vector<std::uint8_t>* out) const;
};

// Decodes from the start until a block fails, the block in which the witness
// found damage ends, or the stream ends. Where the witness refuses a copy in
// the first block, the walk goes on to the block that fails: when that lies
// more than kBlocksBack blocks on, the first block is intact, and the stream
// comes from a deflater that writes such copies (7-Zip's, with its optimal
// parsing, does so for about half of them).
ForwardWalk WalkForward(BitReader& bits, const StreamControl& control);

// Decodes from the start to the block that holds damageBit, where other
// evidence places the damage, [damageBit, spanEndBit), in a stream whose
// deflater is not of the zlib family; that block is taken as the one that
// failed.
ForwardWalk WalkToDamage(BitReader& bits, std::uint64_t damageBit, std::uint64_t spanEndBit,
                         const StreamControl& control);

}  // namespace recover

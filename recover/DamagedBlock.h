#pragma once
// Which block the damage lies in, and where its own codes can be read again:
// the block whose codes, taken up after the damage, end exactly where the
// chain of blocks after the damage starts.

#include <cstdint>
#include <optional>

#include "platform/ReadOnlyFile.h"
#include "recover/BitReader.h"
#include "recover/DeflateBlock.h"
#include "recover/ForwardWalk.h"
#include "recover/ResyncSearch.h"

namespace recover {

struct DamageSite {
  std::size_t block = 0;        // index in the walk's recent blocks
  std::uint64_t resumeBit = 0;  // where decoding picks its codes up
  bool insideBlock = false;     // false: nothing of the damaged block is read
};

// The damaged block is the one whose own codes, taken up where decoding went
// wrong (or from its start, when decoding found its way back by itself), end
// exactly where the chain after the damage starts.
DamageSite LocateDamage(ChainFinder& finder, const ForwardWalk& walk, std::uint64_t chainStart);

// How the damaged block is read on past a run of identical bytes.
struct Resumption {
  std::uint64_t keptOut = 0;       // the block's output before the run
  std::uint64_t lostStartBit = 0;  // the run's start
  BlockHeader header;              // the block's, from where its codes are read again
  std::uint64_t output = 0;        // the block's output from there to its end
};

// Where the damage is a run of identical bytes (a zeroed or blanked sector)
// inside the block at header, its ends are known: the block's output before
// the run is kept, and its codes are read again from where every way of
// reading the bits after the run has come to the same symbols (one of them
// starts on a true symbol), which end exactly at chainStart.
std::optional<Resumption> ResumeAfterRun(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                                         BitReader& bits, const BlockHeader& header,
                                         std::uint64_t chainStart);

}  // namespace recover

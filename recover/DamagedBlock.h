#pragma once
// Which block the damage lies in, and where its own codes can be read again:
// the block whose codes, taken up after the damage, end exactly where the
// chain of blocks after the damage starts.

#include <cstdint>
#include <optional>
#include <vector>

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

// How the damaged block is read on past the damage.
struct Resumption {
  std::uint64_t keptOut = 0;       // the block's output before the damage
  std::uint64_t lostStartBit = 0;  // where the damage starts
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

// Where the damage is anything else (noise, bit flips), its end is not
// known. The damaged block's codes are read on through it: damaged bits
// decode to copies that the witness refuses among known bytes (and now and
// then to codes that do not decode), intact bits never do. The first symbol
// from which the rest of the block, with only the bytes before the damage
// known, holds no refused copy is found; the codes are read again from
// kCleanSymbols symbols after it, where every way of reading the bits after
// that point agrees, and only when the block then ends exactly at
// chainStart. blockEnd: where the block's output ends in the entry (the
// stated size less the chain's output), when the size is stated.
std::optional<Resumption> ResumeAfterNoise(BitReader& bits, const WalkedBlock& damaged,
                                           std::uint64_t chainStart,
                                           std::optional<std::uint64_t> blockEnd);

}  // namespace recover

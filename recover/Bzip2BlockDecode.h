#pragma once
// One bzip2 block decoded by our own code, faster than libbz2 on the same
// block: Huffman codes read ten bits at a time from a table, move-to-front
// on a byte array, and the block's order undone by two walks at once (one
// forward from the block's start, one backward from its end), so that two
// memory reads are in flight where one walk has one.
//
// Its output is given only when the block is whole by its own evidence: the
// CRC of the output equals the block's stored CRC and the coded data ends
// exactly at the bit where the next magic starts. Anything this decoder does
// not take on (a randomised block, a code that claims more than its bits, a
// run at the block's end without its count) is refused, and the caller asks
// libbz2, which stays the truth for every block it refuses.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace recover {

class Bzip2BlockDecode {
 public:
  // Decodes the block whose magic starts at bit fromBit of data[0, size)
  // and whose coded data must end at bit toBit (where the next magic
  // starts). sizeDigit: the stream header's '1' to '9' (blocks of at most
  // 100,000 times it bytes before the runs are undone). Returns false, and
  // output undefined, when the block is refused for any reason or would
  // give more than outputLimit bytes.
  bool Decode(const std::uint8_t* data, std::size_t size, std::uint64_t fromBit,
              std::uint64_t toBit, std::uint8_t sizeDigit, std::size_t outputLimit,
              std::vector<std::uint8_t>& output);

 private:
  bool Unsort(std::uint32_t origin);
  bool UndoRuns(std::size_t outputLimit, std::vector<std::uint8_t>& output) const;

  // Kept from one block to the next, so that a thread decoding many blocks
  // allocates (and faults in) these once.
  std::vector<std::uint8_t> lastColumn_;  // the sorted block's last column
  std::vector<std::uint32_t> forward_;    // byte | next position << 8, walking forward
  std::vector<std::uint32_t> backward_;   // byte | previous position << 8, walking back
  std::vector<std::uint8_t> unsorted_;    // the block before its runs are undone
  std::size_t count_ = 0;                 // bytes in lastColumn_
};

// bzip2's CRC-32 (most significant bit first, as a block's stored CRC is).
std::uint32_t Bzip2Crc(const std::uint8_t* data, std::size_t size);

}  // namespace recover

#include "recover/DeflateSalvage.h"

#include <zlib.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "recover/BitReader.h"
#include "recover/DeflateBlock.h"
#include "recover/Descriptor.h"
#include "recover/LostByteInference.h"
#include "recover/MatchWitness.h"
#include "recover/ResyncSearch.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;
namespace {

// Blocks before the one that failed that may hold the damage: decoding on
// through damaged bits can pass a few false end-of-block codes first.
constexpr std::size_t kBlocksBack = 4;
// Bit positions tried, after where decoding went wrong, for picking up the
// damaged block's own codes again.
constexpr std::uint64_t kResyncTries = 32;
// Output before the first copy the witness refuses that is still not kept:
// damaged bits decode to a few symbols before one of them is refused.
constexpr std::uint64_t kWitnessMargin = 4096;
// Symbols whose starts are kept per way of reading the bits after a run:
// the ways agree within a few dozen symbols, or not at all.
constexpr std::size_t kMaxStarts = 4096;
// The longest symbol: a 15-bit length code with 5 extra bits and a 15-bit
// distance code with 13.
constexpr std::uint64_t kLongestSymbol = 48;
// Identical bytes in a row that mark damaged compressed data.
constexpr std::uint64_t kConstantRun = 16;
// Deflate's most output per compressed byte (258 bytes from 2 bits).
constexpr std::uint64_t kMaxExpansion = 1032;
constexpr std::size_t kWriteChunk = 64 * 1024;
// A window cell below this is a known byte; from it on, the lost position
// (cell - kUnknownBase) of the window before the resynchronisation point.
constexpr std::uint32_t kUnknownBase = 256;
constexpr std::uint32_t kWindowMask = kDeflateWindow - 1;

bool Stopped(const StreamControl& control) {
  return control.running && control.running->load() == 0;
}

bool SizesDeferred(const LocalHeader& h) {
  return (h.flags & kFlagDescriptor) != 0 && h.compressedSize == 0 && h.uncompressedSize == 0;
}

// Output decoded from the stream's start, where no copy may reach before
// it, shown to the witness.
class KnownOutput {
 public:
  KnownOutput() : bytes_(kDeflateWindow) {}
  void Symbol(std::uint64_t) {}
  void Literal(std::uint8_t byte) { Put(byte); }
  bool Copy(std::uint32_t length, std::uint32_t distance) {
    if (distance > produced_ || distance > kDeflateWindow) return false;
    for (std::uint32_t i = 0; i < length; ++i) Put(bytes_[(produced_ - distance) & kWindowMask]);
    witness_.AfterCopy(length, produced_, distance);
    return true;
  }
  std::uint64_t produced() const { return produced_; }
  const MatchWitness& witness() const { return witness_; }

 private:
  void Put(std::uint8_t byte) {
    const std::uint64_t at = produced_++;
    std::uint64_t from = 0;
    if (witness_.Checks(at, &from) && bytes_[from & kWindowMask] == byte) witness_.Found(at);
    bytes_[at & kWindowMask] = byte;
  }

  std::vector<std::uint8_t> bytes_;
  std::uint64_t produced_ = 0;
  MatchWitness witness_;
};

struct WalkedBlock {
  BlockHeader header;
  bool headerRead = false;
  bool ended = false;          // decoded to its end-of-block code
  std::uint64_t endBit = 0;    // where decoding it ended or failed
  std::uint64_t outStart = 0;  // output before it
};

struct ForwardWalk {
  std::deque<WalkedBlock> recent;  // the last blocks, the one the walk stopped in last
  bool failed = false;             // a block did not decode
  bool ranOut = false;             // it ran past the end of the data
  bool witnessed = false;          // a copy no deflater writes was found in the last block
  std::uint64_t firstEvent = 0;    // output position of the first copy it refused
};

// Decodes from the start block by block until a block fails, the block in
// which the witness found damage ends, or the stream ends.
ForwardWalk WalkForward(BitReader& bits, const StreamControl& control) {
  ForwardWalk walk;
  std::uint64_t bit = 0;
  KnownOutput out;
  while (!Stopped(control)) {
    WalkedBlock block;
    block.outStart = out.produced();
    block.headerRead = ReadBlockHeader(bits, bit, &block.header);
    block.header.headerBit = bit;
    block.endBit = bit;
    walk.recent.push_back(block);
    if (walk.recent.size() > kBlocksBack + 1) walk.recent.pop_front();
    WalkedBlock& last = walk.recent.back();
    if (!block.headerRead) {
      walk.failed = true;
      break;
    }
    const BlockEnd end = DecodeBlock(bits, last.header, out, kMaxBlockSymbols, &last.endBit);
    last.ended = end == BlockEnd::kEnd;
    walk.failed = !last.ended;
    walk.ranOut = end == BlockEnd::kPastData;
    walk.witnessed = out.witness().found();
    walk.firstEvent = out.witness().first();
    if (walk.failed || walk.witnessed || last.header.final) break;
    bit = last.endBit;
  }
  return walk;
}

// Where the damaged block's codes are read again.
struct Damage {
  std::size_t block = 0;        // index in the walk's recent blocks
  std::uint64_t resumeBit = 0;  // where decoding picks them up
  bool insideBlock = false;     // false: nothing of the damaged block is read
};

// The damaged block is the one whose own codes, taken up where decoding went
// wrong (or from its start, when decoding found its way back by itself), end
// exactly where the chain after the damage starts.
Damage LocateDamage(ChainFinder& finder, const ForwardWalk& walk, std::uint64_t chainStart) {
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

// Whether a stream ending at byte offset end ends where the entry's data
// may: at its declared end, at a record the archive holds, or at the file's.
class DataEnds {
 public:
  DataEnds(platform::ReadOnlyFile& file, const Evidence& evidence, const LocalHeader& h)
      : file_(file), evidence_(evidence) {
    if (!SizesDeferred(h)) declared_ = h.dataOffset + h.compressedSize;
  }
  bool Contains(std::uint64_t end) {
    if (end == file_.Length() || (declared_ != 0 && end == declared_)) return true;
    if (const SignatureOffsets* s = evidence_.signatures) {
      if (std::binary_search(s->headers.begin(), s->headers.end(), end) ||
          std::binary_search(s->descriptors.begin(), s->descriptors.end(), end)) {
        return true;
      }
    }
    std::uint8_t bytes[kSignatureSize] = {};
    if (file_.ReadAt(end, bytes, kSignatureSize) != kSignatureSize) return false;
    const std::uint32_t signature =
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return signature == kCentralHeaderSignature || signature == kEndRecordSignature;
  }

 private:
  platform::ReadOnlyFile& file_;
  const Evidence& evidence_;
  std::uint64_t declared_ = 0;
};

// Buffers what goes to the entry's output.
class SalvageWriter {
 public:
  explicit SalvageWriter(const DataSink& sink) : sink_(sink) { buffer_.reserve(kWriteChunk); }
  void Put(std::uint8_t byte) {
    buffer_.push_back(byte);
    ++written_;
    if (buffer_.size() == kWriteChunk) Flush();
  }
  void Put(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) Put(data[i]);
  }
  void Zeros(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) Put(0);
  }
  void Flush() {
    if (buffer_.empty()) return;
    crc_ =
        static_cast<std::uint32_t>(crc32(crc_, buffer_.data(), static_cast<uInt>(buffer_.size())));
    sink_(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  std::uint64_t written() const { return written_; }
  std::uint32_t crc() const { return crc_; }  // of what was flushed

 private:
  const DataSink& sink_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t written_ = 0;
  std::uint32_t crc_ = 0;
};

// Output after the resynchronisation point: each window cell is a known byte
// or names the lost position it copies; onCell sees every cell produced.
template <typename OnCell>
class TailCells {
 public:
  TailCells(std::vector<std::uint32_t> window, OnCell& onCell)
      : window_(std::move(window)), onCell_(onCell) {}
  void Symbol(std::uint64_t) {}
  void Literal(std::uint8_t byte) { Put(byte); }
  bool Copy(std::uint32_t length, std::uint32_t distance) {
    if (distance > kDeflateWindow) return false;
    for (std::uint32_t i = 0; i < length; ++i) Put(window_[(position_ - distance) & kWindowMask]);
    witness_.AfterCopy(length, position_, distance);
    return true;
  }
  // The witness refused a copy among known bytes.
  bool witnessed() const { return witness_.found(); }
  std::uint64_t produced() const { return position_; }

 private:
  void Put(std::uint32_t cell) {
    const std::uint64_t at = position_++;
    std::uint64_t from = 0;
    if (witness_.Checks(at, &from) && cell < kUnknownBase && window_[from & kWindowMask] == cell) {
      witness_.Found(at);
    }
    window_[at & kWindowMask] = cell;
    onCell_(cell);
  }

  std::vector<std::uint32_t> window_;
  OnCell& onCell_;
  std::uint64_t position_ = 0;
  MatchWitness witness_;
};

// The last window's worth of the prefix, for the cells before the tail that
// lie within it.
class LastBytes {
 public:
  LastBytes() : bytes_(kDeflateWindow) {}
  void Add(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) bytes_[(count_++) & kWindowMask] = data[i];
  }
  std::uint64_t count() const { return count_; }
  // Byte at offset of the prefix, which lies within its last window.
  std::uint8_t At(std::uint64_t offset) const { return bytes_[offset & kWindowMask]; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t count_ = 0;
};

// The window the tail starts with: cell i holds output position
// tailOffset - kDeflateWindow + i, known where it lies in the prefix.
std::vector<std::uint32_t> StartWindow(const LastBytes& prefix, std::uint64_t tailOffset,
                                       bool placed) {
  std::vector<std::uint32_t> window(kDeflateWindow);
  for (std::uint32_t i = 0; i < kDeflateWindow; ++i) {
    window[i] = kUnknownBase + i;
    if (!placed || tailOffset + i < kDeflateWindow) continue;
    const std::uint64_t position = tailOffset + i - kDeflateWindow;
    if (position < prefix.count()) window[i] = prefix.At(position);
  }
  return window;
}

struct Plan {
  bool hasTail = true;  // false: nothing after the damage reaches the stream's end
  std::uint64_t prefixLength = 0;
  std::uint64_t tailLength = 0;
  std::uint64_t tailOffset = 0;
  bool placed = false;
  BlockHeader resumeHeader;  // the damaged block's, when decoding resumes inside it
  Damage damage;
  std::uint64_t chainStart = 0;
  std::uint64_t streamEndBit = 0;
  std::uint64_t lostStartBit = 0;  // the damaged block's header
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
  std::vector<std::uint8_t> chunk(kWriteChunk);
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

// Where the damage is a run of identical bytes inside the damaged block,
// its ends are known: the block's output before the run is kept, and its
// codes are read again from where every way of reading the bits after the
// run has come to the same symbols (one of them starts on a true symbol, as
// no symbol is longer than kLongestSymbol bits), which end exactly where the
// chain after the damage starts.
void ResumeAfterRun(platform::ReadOnlyFile& file, std::uint64_t dataOffset, BitReader& bits,
                    const WalkedBlock& damaged, Plan* plan) {
  const auto run = FindConstantRuns(file, dataOffset + damaged.header.dataBit / 8,
                                    dataOffset + plan->chainStart / 8);
  if (!run) return;
  const std::uint64_t runStartBit = (run->start - dataOffset) * 8;
  const std::uint64_t runEndBit = (run->end - dataOffset) * 8;
  OutputBefore before(runStartBit);
  std::uint64_t end = 0;
  DecodeBlock(bits, damaged.header, before, kMaxBlockSymbols, &end);
  const std::uint64_t keptOut = before.kept();

  std::vector<SymbolStarts> ways(kLongestSymbol);
  for (std::uint64_t i = 0; i < kLongestSymbol; ++i) {
    BlockHeader from = damaged.header;
    from.dataBit = runEndBit + i;
    if (DecodeBlock(bits, from, ways[i], kMaxBlockSymbols, &end) != BlockEnd::kEnd ||
        end != plan->chainStart) {
      return;
    }
  }
  for (const SymbolStarts::Start& s : ways.back().starts()) {
    const bool common = std::all_of(ways.begin(), ways.end() - 1,
                                    [&](const SymbolStarts& w) { return w.At(s.bit) != nullptr; });
    if (!common) continue;
    plan->prefixLength += keptOut;
    plan->lostStartBit = runStartBit;
    plan->damage.insideBlock = true;
    plan->damage.resumeBit = s.bit;
    plan->resumeHeader = damaged.header;
    plan->resumeHeader.dataBit = s.bit;
    plan->tailLength += ways.back().produced() - s.out;
    return;
  }
}

// The entry's CRC-32 where the archive states it.
std::optional<std::uint32_t> StatedCrc(platform::ReadOnlyFile& file, const LocalHeader& h,
                                       std::uint64_t streamEnd) {
  if (!SizesDeferred(h)) return h.crc;
  if (auto d = ReadSignedDescriptor(file, streamEnd)) return d->crc;
  return std::nullopt;
}

// The entry's uncompressed size where the archive states it.
std::optional<std::uint64_t> StatedSize(platform::ReadOnlyFile& file, const LocalHeader& h,
                                        std::uint64_t streamEnd) {
  if (!SizesDeferred(h)) return h.uncompressedSize;
  if (auto d = ReadSignedDescriptor(file, streamEnd)) return d->uncompressedSize;
  return std::nullopt;
}

// Output of the blocks before the damaged one, and of the damaged block up
// to kWitnessMargin bytes before the first copy the witness refused in it:
// the bits before that are intact.
std::uint64_t KeptBefore(const ForwardWalk& walk, std::size_t damagedBlock) {
  const WalkedBlock& damaged = walk.recent[damagedBlock];
  if (!walk.witnessed || damagedBlock + 1 != walk.recent.size() ||
      walk.firstEvent < damaged.outStart + kWitnessMargin) {
    return damaged.outStart;
  }
  return walk.firstEvent - kWitnessMargin;
}

// Finds the damage and the chain after it; nullopt when the stream does not
// fail in our decoder and the witness finds nothing.
std::optional<Plan> MakePlan(platform::ReadOnlyFile& file, const Evidence& evidence,
                             const LocalHeader& h, std::uint64_t dataEnd,
                             const StreamControl& control) {
  // The next entry's header bounds the data: a chain found past it would be
  // another entry's.
  std::uint64_t dataLimit = file.Length();
  if (evidence.signatures != nullptr) {
    const std::uint64_t next = NextOffset(evidence.signatures->headers, h.dataOffset);
    if (next != 0) dataLimit = next;
  }
  BitReader forwardBits(file, h.dataOffset, dataLimit);
  const ForwardWalk walk = WalkForward(forwardBits, control);
  if (!(walk.failed || walk.witnessed) || Stopped(control)) return std::nullopt;
  // Data cut short decodes rightly up to the cut: nothing to salvage.
  if (walk.ranOut && !walk.witnessed) return std::nullopt;

  DataEnds ends(file, evidence, h);
  BitReader searchBits(file, h.dataOffset, dataLimit);
  ChainFinder finder(
      searchBits, [&](std::uint64_t bit) { return ends.Contains(h.dataOffset + (bit + 7) / 8); });
  const auto takeBytes = [&](std::uint64_t bytes) {
    return !Stopped(control) && (evidence.budget == nullptr || evidence.budget->Take(bytes));
  };
  // Where decoding found its way back by itself, the damage is in the block
  // the witness stopped in.
  const std::uint64_t from =
      (walk.failed ? walk.recent.front() : walk.recent.back()).header.headerBit + 1;
  const std::uint64_t to = walk.recent.back().endBit + 8 * kSalvageSearchBytes;
  const auto chainStart = finder.FindChainStart(from, to, kSalvageSearchSymbols, takeBytes);
  Plan plan;
  if (chainStart) {
    plan.chainStart = *chainStart;
    std::uint64_t symbols = 0;
    plan.tailLength = *finder.OutputToEnd(plan.chainStart, &symbols);
    plan.streamEndBit = finder.streamEndBit();
    plan.damage = LocateDamage(finder, walk, plan.chainStart);
  } else {
    // Nothing after the damage: what decoding gave past it is not kept.
    plan.hasTail = false;
    plan.streamEndBit = 8 * (std::max(dataEnd, h.dataOffset) - h.dataOffset);
    plan.damage = {walk.witnessed ? walk.recent.size() - 1 : 0, plan.streamEndBit, false};
  }
  const WalkedBlock& damaged = walk.recent[plan.damage.block];
  plan.prefixLength = KeptBefore(walk, plan.damage.block);
  plan.lostStartBit = damaged.header.headerBit;
  const bool picksUp = plan.damage.insideBlock;
  plan.damage.insideBlock = false;
  if (picksUp) {
    plan.prefixLength = damaged.outStart;
    ResumeAfterRun(file, h.dataOffset, searchBits, damaged, &plan);
    if (!plan.damage.insideBlock) plan.prefixLength = KeptBefore(walk, plan.damage.block);
  }
  if (!plan.damage.insideBlock)
    plan.damage.resumeBit = plan.hasTail ? plan.chainStart : plan.streamEndBit;

  const std::uint64_t lostBytes = (plan.damage.resumeBit - plan.lostStartBit) / 8 + 1;
  const auto size = StatedSize(file, h, h.dataOffset + (plan.streamEndBit + 7) / 8);
  plan.tailOffset = plan.prefixLength;
  if (size && *size >= plan.tailLength && *size - plan.tailLength >= plan.prefixLength &&
      *size - plan.tailLength - plan.prefixLength <= lostBytes * kMaxExpansion) {
    plan.placed = true;
    plan.tailOffset = *size - plan.tailLength;
  }
  return plan;
}

// Decodes the tail as planned, from where the damaged block's codes were
// picked up (if they were) through the chain; false when stopped.
template <typename OnCell>
bool DecodeTail(BitReader& bits, const Plan& plan, const std::vector<std::uint32_t>& window,
                OnCell onCell, const StreamControl& control, bool* witnessed = nullptr,
                std::uint64_t enough = ~std::uint64_t{0}) {
  if (!plan.hasTail) return true;
  TailCells<OnCell> tail(window, onCell);
  std::uint64_t end = 0;
  if (plan.damage.insideBlock) DecodeBlock(bits, plan.resumeHeader, tail, kMaxBlockSymbols, &end);
  for (std::uint64_t bit = plan.chainStart;;) {
    if (Stopped(control)) return false;
    BlockHeader header;
    if (!ReadBlockHeader(bits, bit, &header)) break;
    if (DecodeBlock(bits, header, tail, kMaxBlockSymbols, &end) != BlockEnd::kEnd) break;
    if (header.final || tail.produced() >= enough) break;
    bit = end;
  }
  if (witnessed) *witnessed = tail.witnessed();
  return true;
}

// Whether the tail holds nothing the witness refuses among its known bytes:
// where it does, the damage is not where the plan has it (or the deflater
// is not of the zlib family), and nothing is salvaged.
bool TailAgrees(BitReader& bits, const Plan& plan, const StreamControl& control) {
  std::vector<std::uint32_t> window(kDeflateWindow);
  for (std::uint32_t i = 0; i < kDeflateWindow; ++i) window[i] = kUnknownBase + i;
  bool witnessed = false;
  return DecodeTail(
             bits, plan, window, [](std::uint32_t) {}, control, &witnessed) &&
         !witnessed;
}

// Rounds of inference over the tail: each fills what the contexts of the
// round before made certain.
constexpr int kInferenceRounds = 6;
// Output on each side of the lost span that inference learns from and
// looks at, so that its cost does not grow with the entry.
constexpr std::uint64_t kInferenceSpan = 4 * 1024 * 1024;

// Fills lost positions from the entry's own text (the index holds the known
// prefix); false when stopped.
bool InferLost(BitReader& bits, const Plan& plan, const std::vector<std::uint32_t>& window,
               ContextIndex& index, LostPositions& lost, const StreamControl& control) {
  index.Reset();
  if (!DecodeTail(
          bits, plan, window,
          [&](std::uint32_t cell) {
            if (cell < kUnknownBase) {
              index.Add(static_cast<std::uint8_t>(cell));
            } else {
              index.Reset();
            }
          },
          control, nullptr, kInferenceSpan)) {
    return false;
  }
  // A round constrains every lost position whose copy follows a context of
  // known or filled bytes, and checks the values already filled.
  const auto round = [&] {
    std::uint64_t context = 0;
    int run = 0;
    return DecodeTail(
        bits, plan, window,
        [&](std::uint32_t cell) {
          int byte = cell < kUnknownBase ? static_cast<int>(cell) : -1;
          if (byte < 0) {
            const std::size_t id = cell - kUnknownBase;
            if (run >= ContextIndex::kContextBytes) lost.Constrain(id, index, context);
            if (lost.Known(id)) byte = lost.Value(id);
          }
          if (byte < 0) {
            run = 0;
            return;
          }
          context = (context << 8) | static_cast<std::uint64_t>(byte);
          if (run < ContextIndex::kContextBytes) ++run;
        },
        control, nullptr, kInferenceSpan);
  };
  for (int r = 0; r < kInferenceRounds; ++r) {
    if (!round()) return false;
    if (lost.Contradicted()) {
      lost.Clear();
      return true;
    }
    if (lost.Settle() == 0) return true;
  }
  // The last values were filled by the last round: one more checks them.
  if (!round()) return false;
  if (lost.Contradicted()) lost.Clear();
  return true;
}

// Writes prefix, lost span and tail as planned; false when stopped.
bool WriteSalvage(platform::ReadOnlyFile& file, const LocalHeader& h, const Plan& plan,
                  const DataSink& sink, const StreamControl& control, SalvageReport* report) {
  SalvageWriter writer(sink);
  LastBytes last;
  ContextIndex index;
  std::uint64_t indexed = 0;
  const StreamResult prefix = StreamDeflated(
      file, h.dataOffset, plan.prefixLength,
      [&](const std::uint8_t* data, std::size_t size) {
        last.Add(data, size);
        writer.Put(data, size);
        for (std::size_t i = 0; i < size; ++i, ++indexed) {
          if (indexed + kInferenceSpan >= plan.prefixLength) index.Add(data[i]);
        }
      },
      control);
  if (prefix.end == StreamEnd::kStopped) return false;
  report->knownPrefix = prefix.produced;
  report->lostStart = h.dataOffset + plan.lostStartBit / 8;
  report->lostEnd = h.dataOffset + (plan.damage.resumeBit + 7) / 8;
  report->tailLength = plan.tailLength;
  report->placed = plan.placed;
  const std::uint64_t tailOffset = plan.placed ? plan.tailOffset : prefix.produced;
  report->tailOffset = tailOffset;

  BitReader bits(file, h.dataOffset, file.Length());
  const std::vector<std::uint32_t> window = StartWindow(last, tailOffset, plan.placed);
  LostPositions lost(kDeflateWindow);
  if (!InferLost(bits, plan, window, index, lost, control)) return false;

  // The lost span; its last window's worth are the lost positions.
  for (std::uint64_t at = prefix.produced; at < tailOffset; ++at) {
    const std::uint64_t id = at + kDeflateWindow - tailOffset;
    if (at + kDeflateWindow >= tailOffset && lost.Known(static_cast<std::size_t>(id))) {
      report->inferred.Add(at, 1);
      writer.Put(lost.Value(static_cast<std::size_t>(id)));
    } else {
      report->unknown.Add(at, 1);
      writer.Put(0);
    }
  }
  std::uint64_t known = 0;
  if (!DecodeTail(
          bits, plan, window,
          [&](std::uint32_t cell) {
            if (cell < kUnknownBase) {
              ++known;
              writer.Put(static_cast<std::uint8_t>(cell));
            } else if (lost.Known(cell - kUnknownBase)) {
              report->inferred.Add(writer.written(), 1);
              writer.Put(lost.Value(cell - kUnknownBase));
            } else {
              report->unknown.Add(writer.written(), 1);
              writer.Put(0);
            }
          },
          control)) {
    return false;
  }
  writer.Flush();
  report->salvagedAfter = known;
  if (report->unknown.bytes == 0) {
    const auto crc = StatedCrc(file, h, h.dataOffset + (plan.streamEndBit + 7) / 8);
    report->rebuilt = crc && *crc == writer.crc();
  }
  return true;
}

}  // namespace

void SalvageDeflated(platform::ReadOnlyFile& file, const Evidence& evidence,
                     const EntryOutput& output, const StreamControl& control, CheckedEntry& e) {
  const LocalHeader& h = e.header;
  if (e.state != EntryState::kDamaged || e.stopped || !output.write || !output.restart ||
      h.method != kMethodDeflate || h.dataOffset >= file.Length()) {
    return;
  }
  const std::optional<Plan> plan =
      MakePlan(file, evidence, h, std::max(e.dataEnd, h.dataOffset), control);
  if (!plan) return;
  BitReader bits(file, h.dataOffset, file.Length());
  if (!TailAgrees(bits, *plan, control)) return;
  output.restart();
  SalvageReport report;
  if (!WriteSalvage(file, h, *plan, output.write, control, &report)) {
    e.stopped = true;
    e.reason = "stopped";
    e.bytesRecovered = 0;
    return;
  }
  e.bytesRecovered = report.KnownBytes();
  if (report.rebuilt) {
    e.reason += "; rebuilt: every lost byte was inferred and the CRC-32 matches";
  }
  e.dataEnd = h.dataOffset + (plan->streamEndBit + 7) / 8;
  e.salvage = report;
}

}  // namespace recover

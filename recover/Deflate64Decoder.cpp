#include "recover/Deflate64Decoder.h"

#include <algorithm>
#include <vector>

#include "recover/HuffmanTable.h"

namespace recover {
namespace {

constexpr std::uint32_t kWindowSize = 64 * 1024;
constexpr std::uint32_t kWindowMask = kWindowSize - 1;

constexpr int kEndOfBlock = 256;
constexpr int kFirstLengthSymbol = 257;
constexpr int kLengthSymbols = 288;
constexpr int kMaxLiteralLengthCodes = 286;
constexpr int kDistanceSymbols = 32;
constexpr int kCodeLengthSymbols = 19;
constexpr std::uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

struct CopyCode {
  std::uint32_t base;
  std::uint8_t extra;
};
// Deflate's, but for the last: base 3 with 16 extra bits instead of 258.
constexpr CopyCode kLengthCodes[29] = {
    {3, 0},  {4, 0},  {5, 0},  {6, 0},   {7, 0},   {8, 0},   {9, 0},   {10, 0},  {11, 1}, {13, 1},
    {15, 1}, {17, 1}, {19, 2}, {23, 2},  {27, 2},  {31, 2},  {35, 3},  {43, 3},  {51, 3}, {59, 3},
    {67, 4}, {83, 4}, {99, 4}, {115, 4}, {131, 5}, {163, 5}, {195, 5}, {227, 5}, {3, 16}};
// Deflate's thirty, and two more reaching back to 64 KiB.
constexpr CopyCode kDistanceCodes[kDistanceSymbols] = {
    {1, 0},      {2, 0},      {3, 0},      {4, 0},     {5, 1},     {7, 1},     {9, 2},
    {13, 2},     {17, 3},     {25, 3},     {33, 4},    {49, 4},    {65, 5},    {97, 5},
    {129, 6},    {193, 6},    {257, 7},    {385, 7},   {513, 8},   {769, 8},   {1025, 9},
    {1537, 9},   {2049, 10},  {3073, 10},  {4097, 11}, {6145, 11}, {8193, 12}, {12289, 12},
    {16385, 13}, {24577, 13}, {32769, 14}, {49153, 14}};

// Input a step must see before it starts, unless nothing more will come, so
// that a step never stops half done: a dynamic header's longest (under 570
// bytes) and a length with its distance (60 bits).
constexpr std::size_t kHeaderLookahead = 600;
constexpr std::size_t kSymbolLookahead = 8;

class Deflate64Decoder final : public StreamDecoder {
 public:
  Deflate64Decoder() : window_(kWindowSize) {}

  DecodeStatus Decode(const std::uint8_t* in, std::size_t inSize, bool inputEnds, std::uint8_t* out,
                      std::size_t outSize, std::size_t& consumed, std::size_t& produced) override {
    in_ = in;
    inSize_ = inSize;
    pos_ = 0;
    out_ = out;
    outSize_ = outSize;
    done_ = 0;
    const DecodeStatus status = Run(inputEnds);
    // Whole bytes loaded ahead and not used go back to the caller.
    const std::size_t unused = std::min<std::size_t>(count_ / 8, pos_);
    count_ -= static_cast<int>(unused * 8);
    bits_ &= count_ == 0 ? 0 : (~std::uint64_t{0} >> (64 - count_));
    consumed = pos_ - unused;
    produced = done_;
    return status;
  }

  bool EndIsMarked() const override { return true; }
  std::string Detail() const override { return detail_; }

 private:
  enum class Phase { kHeader, kStored, kCodes, kDone, kCutShort, kCorrupt };

  DecodeStatus Run(bool inputEnds) {
    for (;;) {
      if (!CopyMatch()) return DecodeStatus::kMore;
      switch (phase_) {
        case Phase::kDone:
          return DecodeStatus::kEnd;
        case Phase::kCutShort:  // nothing more comes: the reader sees it cut short
          return DecodeStatus::kMore;
        case Phase::kCorrupt:
          return DecodeStatus::kCorrupt;
        case Phase::kHeader:
          if (lastBlock_) {
            phase_ = Phase::kDone;
            break;
          }
          if (!inputEnds && Available() < kHeaderLookahead) return DecodeStatus::kMore;
          ReadBlockHeader();
          break;
        case Phase::kStored:
          if (!CopyStored(inputEnds)) return DecodeStatus::kMore;
          break;
        case Phase::kCodes:
          if (!DecodeCodes(inputEnds)) return DecodeStatus::kMore;
          break;
      }
    }
  }

  std::size_t Available() const { return static_cast<std::size_t>(count_ / 8) + inSize_ - pos_; }

  void Fill() {
    while (count_ <= 56 && pos_ < inSize_) {
      bits_ |= std::uint64_t{in_[pos_++]} << count_;
      count_ += 8;
    }
  }

  bool Need(int n) {
    Fill();
    if (count_ >= n) return true;
    phase_ = Phase::kCutShort;
    return false;
  }

  std::uint32_t Take(int n) {
    const auto value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
    bits_ >>= n;
    count_ -= n;
    return value;
  }

  bool Fail(const char* why) {
    detail_ = why;
    phase_ = Phase::kCorrupt;
    return false;
  }

  // The next symbol of table, or -1 (with the phase set) when there is none.
  int Symbol(const HuffmanTable& table) {
    Fill();
    int length = 0;
    const int symbol = table.Decode(static_cast<std::uint32_t>(bits_), &length);
    if (symbol < 0) {
      Fail("invalid Huffman code");
      return -1;
    }
    if (length > count_) {
      phase_ = Phase::kCutShort;
      return -1;
    }
    Take(length);
    return symbol;
  }

  void Put(std::uint8_t byte) {
    out_[done_++] = byte;
    window_[windowPos_++ & kWindowMask] = byte;
    ++total_;
  }

  // Continues the pending copy; false while the output is full.
  bool CopyMatch() {
    while (copyLeft_ > 0 && done_ < outSize_) {
      Put(window_[(windowPos_ - copyDistance_) & kWindowMask]);
      --copyLeft_;
    }
    return copyLeft_ == 0;
  }

  void ReadBlockHeader() {
    if (!Need(3)) return;
    lastBlock_ = Take(1) != 0;
    switch (Take(2)) {
      case 0: {
        Take(count_ % 8);
        if (!Need(32)) return;
        const std::uint32_t length = Take(16);
        if (length != (~Take(16) & 0xFFFF)) {
          Fail("a stored block's length and its complement disagree");
          return;
        }
        storedLeft_ = length;
        phase_ = Phase::kStored;
        return;
      }
      case 1:
        UseFixedTables();
        phase_ = Phase::kCodes;
        return;
      case 2:
        if (ReadDynamicTables()) phase_ = Phase::kCodes;
        return;
      default:
        Fail("a block of the reserved type");
        return;
    }
  }

  void UseFixedTables() {
    std::uint8_t lengths[kLengthSymbols];
    for (int s = 0; s < kLengthSymbols; ++s)
      lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    literals_.Build(lengths, kLengthSymbols, false);
    std::uint8_t five[kDistanceSymbols];
    std::fill(five, five + kDistanceSymbols, 5);
    distances_.Build(five, kDistanceSymbols, false);
  }

  bool ReadDynamicTables() {
    if (!Need(14)) return false;
    const int literalCount = static_cast<int>(Take(5)) + kFirstLengthSymbol;
    const int distanceCount = static_cast<int>(Take(5)) + 1;
    const int codeLengthCount = static_cast<int>(Take(4)) + 4;
    if (literalCount > kMaxLiteralLengthCodes) return Fail("too many length or literal codes");
    std::uint8_t codeLengthLengths[kCodeLengthSymbols] = {};
    for (int i = 0; i < codeLengthCount; ++i) {
      if (!Need(3)) return false;
      codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(Take(3));
    }
    HuffmanTable codeLengths;
    if (!codeLengths.Build(codeLengthLengths, kCodeLengthSymbols, false)) {
      return Fail("invalid code lengths set");
    }
    std::uint8_t lengths[kMaxLiteralLengthCodes + kDistanceSymbols] = {};
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
      const int symbol = Symbol(codeLengths);
      if (symbol < 0) return false;
      if (symbol < 16) {
        lengths[i++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint8_t repeated = 0;
      int times = 0;
      if (symbol == 16) {
        if (i == 0) return Fail("a repeat with no length before it");
        if (!Need(2)) return false;
        repeated = lengths[i - 1];
        times = 3 + static_cast<int>(Take(2));
      } else if (symbol == 17) {
        if (!Need(3)) return false;
        times = 3 + static_cast<int>(Take(3));
      } else {
        if (!Need(7)) return false;
        times = 11 + static_cast<int>(Take(7));
      }
      if (i + times > total) return Fail("code lengths repeat past their count");
      while (times-- > 0) lengths[i++] = repeated;
    }
    if (lengths[kEndOfBlock] == 0) return Fail("no end-of-block code");
    if (!literals_.Build(lengths, literalCount, true) ||
        !distances_.Build(lengths + literalCount, distanceCount, true)) {
      return Fail("invalid literal, length or distance code lengths");
    }
    return true;
  }

  // Copies a stored block; false while it waits for input or output room.
  bool CopyStored(bool inputEnds) {
    while (storedLeft_ > 0 && done_ < outSize_) {
      if (count_ >= 8) {
        Put(static_cast<std::uint8_t>(Take(8)));
      } else if (pos_ < inSize_) {
        Put(in_[pos_++]);
      } else {
        if (inputEnds) phase_ = Phase::kCutShort;
        return phase_ == Phase::kCutShort;
      }
      --storedLeft_;
    }
    if (storedLeft_ > 0) return false;
    phase_ = Phase::kHeader;
    return true;
  }

  // Decodes symbols until the block ends; false while it waits for input or
  // output room. Errors and a cut set the phase and return true.
  bool DecodeCodes(bool inputEnds) {
    while (done_ < outSize_) {
      if (!inputEnds && Available() < kSymbolLookahead) return false;
      const int symbol = Symbol(literals_);
      if (symbol < 0) return true;
      if (symbol < kEndOfBlock) {
        Put(static_cast<std::uint8_t>(symbol));
        continue;
      }
      if (symbol == kEndOfBlock) {
        phase_ = Phase::kHeader;
        return true;
      }
      const int index = symbol - kFirstLengthSymbol;
      if (index >= 29) return !Fail("invalid length code");
      const CopyCode length = kLengthCodes[index];
      if (!Need(length.extra)) return true;
      const std::uint32_t copyLength = length.base + Take(length.extra);
      const int code = Symbol(distances_);
      if (code < 0) return true;
      const CopyCode distance = kDistanceCodes[code];
      if (!Need(distance.extra)) return true;
      const std::uint32_t copyDistance = distance.base + Take(distance.extra);
      if (copyDistance > total_) return !Fail("a distance reaches back before the data's start");
      copyLeft_ = copyLength;
      copyDistance_ = copyDistance;
      if (!CopyMatch()) return false;
    }
    return false;
  }

  // This call's input and output.
  const std::uint8_t* in_ = nullptr;
  std::size_t inSize_ = 0;
  std::size_t pos_ = 0;
  std::uint8_t* out_ = nullptr;
  std::size_t outSize_ = 0;
  std::size_t done_ = 0;

  std::uint64_t bits_ = 0;  // loaded ahead, least significant first
  int count_ = 0;
  Phase phase_ = Phase::kHeader;
  bool lastBlock_ = false;
  std::uint32_t storedLeft_ = 0;
  std::uint32_t copyLeft_ = 0;
  std::uint32_t copyDistance_ = 0;
  std::vector<std::uint8_t> window_;
  std::uint32_t windowPos_ = 0;
  std::uint64_t total_ = 0;  // bytes produced so far
  HuffmanTable literals_;
  HuffmanTable distances_;
  std::string detail_;
};

}  // namespace

std::unique_ptr<StreamDecoder> MakeDeflate64Decoder() {
  return std::make_unique<Deflate64Decoder>();
}

}  // namespace recover

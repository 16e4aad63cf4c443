#include "recover/DeflateBlock.h"

namespace recover {

const CopyCode kLengthCodes[29] = {
    {3, 0},  {4, 0},  {5, 0},  {6, 0},   {7, 0},   {8, 0},   {9, 0},   {10, 0},  {11, 1}, {13, 1},
    {15, 1}, {17, 1}, {19, 2}, {23, 2},  {27, 2},  {31, 2},  {35, 3},  {43, 3},  {51, 3}, {59, 3},
    {67, 4}, {83, 4}, {99, 4}, {115, 4}, {131, 5}, {163, 5}, {195, 5}, {227, 5}, {258, 0}};

const CopyCode kDistanceCodes[30] = {{1, 0},     {2, 0},     {3, 0},      {4, 0},      {5, 1},
                                     {7, 1},     {9, 2},     {13, 2},     {17, 3},     {25, 3},
                                     {33, 4},    {49, 4},    {65, 5},     {97, 5},     {129, 6},
                                     {193, 6},   {257, 7},   {385, 7},    {513, 8},    {769, 8},
                                     {1025, 9},  {1537, 9},  {2049, 10},  {3073, 10},  {4097, 11},
                                     {6145, 11}, {8193, 12}, {12289, 12}, {16385, 13}, {24577, 13}};

namespace {

constexpr int kLengthSymbols = 288;
constexpr int kDistanceSymbols = 32;
constexpr int kCodeLengthSymbols = 19;
// The order in which a dynamic header gives the code length code's lengths.
constexpr std::uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr int kMaxLiteralLengthCodes = 286;
constexpr int kMaxDistanceCodes = 30;

struct FixedTables {
  std::shared_ptr<HuffmanTable> literals = std::make_shared<HuffmanTable>();
  std::shared_ptr<HuffmanTable> distances = std::make_shared<HuffmanTable>();
  FixedTables() {
    std::uint8_t lengths[kLengthSymbols];
    for (int s = 0; s < kLengthSymbols; ++s) {
      lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    }
    literals->Build(lengths, kLengthSymbols, false);
    std::uint8_t five[kDistanceSymbols];
    for (auto& l : five) l = 5;
    distances->Build(five, kDistanceSymbols, false);
  }
};

const FixedTables& Fixed() {
  static const FixedTables tables;
  return tables;
}

std::uint32_t Take(BitReader& bits, std::uint64_t& bit, int count) {
  const std::uint32_t value = bits.Peek(bit) & ((1u << count) - 1);
  bit += static_cast<unsigned>(count);
  return value;
}

bool ReadDynamic(BitReader& bits, std::uint64_t& bit, BlockHeader* header) {
  const int literalCount = static_cast<int>(Take(bits, bit, 5)) + 257;
  const int distanceCount = static_cast<int>(Take(bits, bit, 5)) + 1;
  const int codeLengthCount = static_cast<int>(Take(bits, bit, 4)) + 4;
  if (literalCount > kMaxLiteralLengthCodes || distanceCount > kMaxDistanceCodes) return false;
  std::uint8_t codeLengthLengths[kCodeLengthSymbols] = {};
  for (int i = 0; i < codeLengthCount; ++i) {
    codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(Take(bits, bit, 3));
  }
  HuffmanTable codeLengths;
  if (!codeLengths.Build(codeLengthLengths, kCodeLengthSymbols, false)) return false;

  std::uint8_t lengths[kMaxLiteralLengthCodes + kMaxDistanceCodes] = {};
  const int total = literalCount + distanceCount;
  for (int i = 0; i < total;) {
    if (bit >= bits.bitCount()) return false;
    int used = 0;
    const int symbol = codeLengths.Decode(bits.Peek(bit), &used);
    if (symbol < 0) return false;
    bit += static_cast<unsigned>(used);
    if (symbol < 16) {
      lengths[i++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t repeated = 0;
    int times = 0;
    if (symbol == 16) {
      if (i == 0) return false;
      repeated = lengths[i - 1];
      times = 3 + static_cast<int>(Take(bits, bit, 2));
    } else if (symbol == 17) {
      times = 3 + static_cast<int>(Take(bits, bit, 3));
    } else {
      times = 11 + static_cast<int>(Take(bits, bit, 7));
    }
    if (i + times > total) return false;
    while (times-- > 0) lengths[i++] = repeated;
  }
  if (lengths[256] == 0) return false;
  auto literals = std::make_shared<HuffmanTable>();
  auto distances = std::make_shared<HuffmanTable>();
  if (!literals->Build(lengths, literalCount, true)) return false;
  if (!distances->Build(lengths + literalCount, distanceCount, true)) return false;
  header->literals = std::move(literals);
  header->distances = std::move(distances);
  return true;
}

}  // namespace

bool ReadBlockHeader(BitReader& bits, std::uint64_t bit, BlockHeader* header) {
  if (bit + 3 > bits.bitCount()) return false;
  header->headerBit = bit;
  header->final = Take(bits, bit, 1) != 0;
  const std::uint32_t type = Take(bits, bit, 2);
  if (type == 0) {
    bit = (bit + 7) & ~std::uint64_t{7};
    const std::uint32_t length = Take(bits, bit, 16);
    const std::uint32_t complement = Take(bits, bit, 16);
    if ((length ^ 0xFFFFu) != complement || bit > bits.bitCount()) return false;
    header->type = BlockType::kStored;
    header->storedLength = length;
    header->dataBit = bit;
    header->literals.reset();
    header->distances.reset();
    return true;
  }
  if (type == 1) {
    header->type = BlockType::kFixed;
    header->literals = Fixed().literals;
    header->distances = Fixed().distances;
    header->dataBit = bit;
    return true;
  }
  if (type == 3) return false;
  header->type = BlockType::kDynamic;
  if (!ReadDynamic(bits, bit, header)) return false;
  header->dataBit = bit;
  return bit <= bits.bitCount();
}

}  // namespace recover

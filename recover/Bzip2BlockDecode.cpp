#include "recover/Bzip2BlockDecode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "recover/Bzip2Blocks.h"

namespace recover {
namespace {

// A block's layout after its magic and CRC.
constexpr std::size_t kBlockSizeUnit = 100000;  // bytes per step of the header's size digit
constexpr int kOriginBits = 24;
constexpr int kUsedMapGroups = 16;  // the used-byte map: 16 flags, then 16 bits per flagged group
constexpr int kGroupCountBits = 3;
constexpr int kFewestTables = 2;
constexpr int kMostTables = 6;
constexpr int kSelectorCountBits = 15;
constexpr int kSymbolsPerSelector = 50;
// Enough selectors for the largest block: one per 50 symbols, end of block included.
constexpr int kMostSelectors =
    static_cast<int>((9 * kBlockSizeUnit + 1 + kSymbolsPerSelector - 1) / kSymbolsPerSelector);
constexpr int kCodeLengthBits = 5;
constexpr int kLongestCode = 20;
constexpr int kMostSymbols = 256 + 2;  // RUNA, RUNB, up to 255 move-to-front places, end of block
constexpr unsigned kRunA = 0;
constexpr unsigned kRunB = 1;
// A run of RUNA/RUNB digits that long would count past any block.
constexpr int kMostRunDigits = 21;
// Four equal bytes are followed by a count of further copies, 0 to 255.
constexpr std::size_t kRunBytes = 4;
constexpr std::size_t kLongestRun = kRunBytes + 255;

constexpr int kTableBits = 10;
constexpr int kSymbolBits = 9;
constexpr std::uint16_t kSymbolMask = (1u << kSymbolBits) - 1;

constexpr std::uint32_t kCrcPolynomial = 0x04C11DB7;

// Bits most significant first from data[0, size); bits past size read as 0,
// and the caller compares Position() with where the block must end.
class MsbBits {
 public:
  MsbBits(const std::uint8_t* data, std::size_t size, std::uint64_t bit)
      : data_(data), size_(size), next_(static_cast<std::size_t>(bit / 8)) {
    Refill();
    Skip(static_cast<int>(bit % 8));
  }

  std::uint64_t Position() const { return std::uint64_t{next_} * 8 - bits_; }

  // size from 1 to 24.
  std::uint32_t Get(int size) {
    if (bits_ < 32) Refill();
    const auto value = static_cast<std::uint32_t>(buffer_ >> (64 - size));
    Skip(size);
    return value;
  }

  // The next kLongestCode bits, without taking them.
  std::uint32_t PeekCode() {
    if (bits_ < kLongestCode) Refill();
    return static_cast<std::uint32_t>(buffer_ >> (64 - kLongestCode));
  }

  void Skip(int size) {
    buffer_ <<= size;
    bits_ -= size;
  }

 private:
  // Leaves at least 56 bits buffered. The bits below those counted are
  // either zero or the stream's own, so that loading a byte twice is harmless.
  void Refill() {
    if (next_ + 8 <= size_) {
      std::uint64_t word = 0;
      for (int i = 0; i < 8; ++i) word = word << 8 | data_[next_ + i];
      buffer_ |= word >> bits_;
      next_ += static_cast<std::size_t>((63 - bits_) >> 3);
      bits_ |= 56;
      return;
    }
    while (bits_ <= 56) {
      const std::uint64_t byte = next_ < size_ ? data_[next_] : 0;
      buffer_ |= byte << (56 - bits_);
      ++next_;
      bits_ += 8;
    }
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_;  // the next byte to load
  std::uint64_t buffer_ = 0;
  int bits_ = 0;  // bits of buffer_ not yet taken, from its top
};

// One of a block's Huffman tables, canonical codes as bzip2 assigns them:
// shorter codes first, symbols in order within a length.
struct HuffmanCode {
  // Indexed by the next kTableBits bits: symbol | length << kSymbolBits;
  // length 0 for a longer code or none.
  std::array<std::uint16_t, 1u << kTableBits> quick;
  // Codes of length l, left-aligned to kLongestCode bits, lie below limit[l].
  std::array<std::uint32_t, kLongestCode + 1> limit;
  // The symbol of the code c of length l is bySize[offset[l] + c].
  std::array<int, kLongestCode + 1> offset;
  std::array<std::uint16_t, kMostSymbols> bySize;
  int longest = 0;

  // False for lengths that claim more codes than there are.
  bool Build(const std::uint8_t* lengths, int symbols) {
    std::array<int, kLongestCode + 1> count{};
    for (int s = 0; s < symbols; ++s) ++count[lengths[s]];
    std::array<int, kLongestCode + 2> start{};
    std::uint32_t code = 0;
    longest = 0;
    for (int l = 1; l <= kLongestCode; ++l) {
      start[l + 1] = start[l] + count[l];
      offset[l] = start[l] - static_cast<int>(code);
      code += static_cast<std::uint32_t>(count[l]);
      if (code > (1u << l)) return false;
      limit[l] = code << (kLongestCode - l);
      if (count[l] > 0) longest = l;
      code <<= 1;
    }
    std::array<int, kLongestCode + 2> next = start;
    for (int s = 0; s < symbols; ++s) bySize[next[lengths[s]]++] = static_cast<std::uint16_t>(s);
    quick.fill(0);
    for (int l = 1; l <= std::min(kTableBits, longest); ++l) {
      const std::uint32_t first = static_cast<std::uint32_t>(start[l] - offset[l]);
      const std::uint32_t span = 1u << (kTableBits - l);
      for (int k = 0; k < count[l]; ++k) {
        const auto entry = static_cast<std::uint16_t>(bySize[start[l] + k] | l << kSymbolBits);
        const std::uint32_t from = (first + static_cast<std::uint32_t>(k)) * span;
        std::fill_n(quick.begin() + from, span, entry);
      }
    }
    return true;
  }

  // The next symbol, or -1 for bits that are no code of this table.
  int Decode(MsbBits& bits) const {
    const std::uint32_t peek = bits.PeekCode();
    const std::uint16_t entry = quick[peek >> (kLongestCode - kTableBits)];
    if (entry >> kSymbolBits) {
      bits.Skip(entry >> kSymbolBits);
      return entry & kSymbolMask;
    }
    int l = kTableBits + 1;
    while (l <= longest && peek >= limit[l]) ++l;
    if (l > longest) return -1;
    bits.Skip(l);
    return bySize[offset[l] + static_cast<int>(peek >> (kLongestCode - l))];
  }
};

struct BlockTables {
  std::array<std::uint8_t, 256> bytes{};  // the byte values used, in order
  int used = 0;
  int tableCount = 0;
  int selectorCount = 0;
  std::array<std::uint8_t, kMostSelectors> selectors{};
  std::array<HuffmanCode, kMostTables> codes;
};

bool ReadUsedBytes(MsbBits& bits, BlockTables& block) {
  const std::uint32_t groups = bits.Get(kUsedMapGroups);
  for (int g = 0; g < kUsedMapGroups; ++g) {
    if (!(groups >> (kUsedMapGroups - 1 - g) & 1)) continue;
    const std::uint32_t members = bits.Get(16);
    for (int m = 0; m < 16; ++m) {
      if (members >> (15 - m) & 1)
        block.bytes[block.used++] = static_cast<std::uint8_t>(g * 16 + m);
    }
  }
  return block.used > 0;
}

// Selectors are move-to-front places written in unary.
bool ReadSelectors(MsbBits& bits, BlockTables& block) {
  block.tableCount = static_cast<int>(bits.Get(kGroupCountBits));
  if (block.tableCount < kFewestTables || block.tableCount > kMostTables) return false;
  block.selectorCount = static_cast<int>(bits.Get(kSelectorCountBits));
  if (block.selectorCount < 1 || block.selectorCount > kMostSelectors) return false;
  std::array<std::uint8_t, kMostTables> order = {0, 1, 2, 3, 4, 5};
  for (int i = 0; i < block.selectorCount; ++i) {
    int place = 0;
    while (bits.Get(1)) {
      if (++place >= block.tableCount) return false;
    }
    const std::uint8_t table = order[place];
    std::memmove(order.data() + 1, order.data(), static_cast<std::size_t>(place));
    order[0] = table;
    block.selectors[i] = table;
  }
  return true;
}

// Each table's code lengths: a 5-bit start, then per symbol a change of
// one up or down at a time, ended by a 0 bit.
bool ReadCodes(MsbBits& bits, BlockTables& block) {
  const int symbols = block.used + 2;
  std::array<std::uint8_t, kMostSymbols> lengths{};
  for (int t = 0; t < block.tableCount; ++t) {
    int length = static_cast<int>(bits.Get(kCodeLengthBits));
    for (int s = 0; s < symbols; ++s) {
      for (;;) {
        if (length < 1 || length > kLongestCode) return false;
        if (!bits.Get(1)) break;
        length += bits.Get(1) ? -1 : 1;
      }
      lengths[s] = static_cast<std::uint8_t>(length);
    }
    if (!block.codes[t].Build(lengths.data(), symbols)) return false;
  }
  return true;
}

// Takes the byte at place out of front and puts it first; front has 16
// bytes of room past its 256.
inline std::uint8_t MoveToFront(std::uint8_t* front, std::size_t place) {
  const std::uint8_t byte = front[place];
#if defined(__SSE2__)
  // Most places are small: one shift of 16 bytes, kept only up to place, is
  // far cheaper than a call to memmove.
  if (place < 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(front));
    const __m128i moved = _mm_slli_si128(bytes, 1);
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i taken = _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(place + 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(front),
                     _mm_or_si128(_mm_and_si128(taken, moved), _mm_andnot_si128(taken, bytes)));
    front[0] = byte;
    return byte;
  }
#endif
  std::memmove(front + 1, front, place);
  front[0] = byte;
  return byte;
}

// The symbols, move-to-front and RUNA/RUNB runs undone, into column; their
// count, or 0 when the block is refused.
std::size_t ReadColumn(MsbBits& bits, const BlockTables& block, std::uint64_t toBit,
                       std::uint8_t* column, std::size_t most) {
  std::array<std::uint8_t, 256 + 16> front{};
  std::copy(block.bytes.begin(), block.bytes.end(), front.begin());
  const int endOfBlock = block.used + 1;
  std::size_t count = 0;
  std::size_t run = 0;
  int runDigits = 0;
  int selector = 0;
  int left = 0;
  const HuffmanCode* code = nullptr;
  for (;;) {
    if (left == 0) {
      if (selector == block.selectorCount || bits.Position() > toBit) return 0;
      code = &block.codes[block.selectors[selector++]];
      left = kSymbolsPerSelector;
    }
    --left;
    const int symbol = code->Decode(bits);
    if (symbol < 0) return 0;
    const auto digit = static_cast<unsigned>(symbol);
    if (digit == kRunA || digit == kRunB) {
      if (runDigits == kMostRunDigits) return 0;
      run += std::size_t{digit + 1} << runDigits++;
      continue;
    }
    if (run > 0) {
      if (run > most - count) return 0;
      std::memset(column + count, front[0], run);
      count += run;
      run = 0;
      runDigits = 0;
    }
    if (symbol == endOfBlock) return count;
    if (count == most) return 0;
    column[count++] = MoveToFront(front.data(), digit - 1);
  }
}

struct CrcTables {
  std::array<std::array<std::uint32_t, 256>, 8> slice;
  CrcTables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ kCrcPolynomial : c << 1;
      slice[0][i] = c;
    }
    for (std::size_t s = 1; s < slice.size(); ++s) {
      for (std::size_t i = 0; i < 256; ++i) {
        const std::uint32_t c = slice[s - 1][i];
        slice[s][i] = c << 8 ^ slice[0][c >> 24];
      }
    }
  }
};

}  // namespace

std::uint32_t Bzip2Crc(const std::uint8_t* data, std::size_t size) {
  static const CrcTables tables;
  const auto& t = tables.slice;
  std::uint32_t crc = 0xFFFFFFFFu;
  for (; size >= 8; data += 8, size -= 8) {
    const std::uint32_t a = crc ^ (std::uint32_t{data[0]} << 24 | std::uint32_t{data[1]} << 16 |
                                   std::uint32_t{data[2]} << 8 | data[3]);
    crc = t[7][a >> 24] ^ t[6][a >> 16 & 0xFF] ^ t[5][a >> 8 & 0xFF] ^ t[4][a & 0xFF] ^
          t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
  }
  for (; size > 0; ++data, --size) crc = crc << 8 ^ t[0][(crc >> 24) ^ *data];
  return ~crc;
}

bool Bzip2BlockDecode::Decode(const std::uint8_t* data, std::size_t size, std::uint64_t fromBit,
                              std::uint64_t toBit, std::uint8_t sizeDigit, std::size_t outputLimit,
                              std::vector<std::uint8_t>& output) {
  if (sizeDigit < '1' || sizeDigit > '9' || toBit > std::uint64_t{size} * 8) return false;
  MsbBits bits(data, size, fromBit);
  // Each half is read by a statement of its own: the operands of one
  // expression may be read in either order.
  const std::uint64_t magicHigh = bits.Get(kBzip2MagicBits / 2);
  const std::uint64_t magic = magicHigh << 24 | bits.Get(kBzip2MagicBits / 2);
  if (magic != kBzip2BlockMagic) return false;
  const std::uint32_t crcHigh = bits.Get(16);
  const std::uint32_t storedCrc = crcHigh << 16 | bits.Get(16);
  // Randomised blocks (written by bzip2 0.9.0 only) are left to libbz2.
  if (bits.Get(1)) return false;
  const std::uint32_t origin = bits.Get(kOriginBits);
  auto block = std::make_unique<BlockTables>();
  if (!ReadUsedBytes(bits, *block) || !ReadSelectors(bits, *block) || !ReadCodes(bits, *block)) {
    return false;
  }
  const std::size_t most = static_cast<std::size_t>(sizeDigit - '0') * kBlockSizeUnit;
  if (lastColumn_.size() < most) lastColumn_.resize(most);
  count_ = ReadColumn(bits, *block, toBit, lastColumn_.data(), most);
  if (count_ == 0 || bits.Position() != toBit || origin >= count_) return false;
  if (!Unsort(origin) || !UndoRuns(outputLimit, output)) return false;
  return Bzip2Crc(output.data(), output.size()) == storedCrc;
}

// The block's bytes are the sorted rotations' last column read along the
// cycle from origin: forward by the next-rotation links, and backward by
// their inverse. Both walks start at origin and meet in the middle.
bool Bzip2BlockDecode::Unsort(std::uint32_t origin) {
  const std::size_t n = count_;
  const std::uint8_t* column = lastColumn_.data();
  std::array<std::uint32_t, 256> first{};
  for (std::size_t i = 0; i < n; ++i) ++first[column[i]];
  std::uint32_t sum = 0;
  for (std::uint32_t& f : first) {
    const std::uint32_t c = f;
    f = sum;
    sum += c;
  }
  if (forward_.size() < n) {
    forward_.resize(n);
    backward_.resize(n);
    unsorted_.resize(n);
  }
  std::uint32_t* forward = forward_.data();
  std::uint32_t* backward = backward_.data();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t byte = column[i];
    const std::uint32_t sorted = first[byte]++;
    backward[i] = byte | sorted << 8;
    forward[sorted] = byte | static_cast<std::uint32_t>(i) << 8;
  }
  std::uint8_t* out = unsorted_.data();
  std::uint32_t ahead = origin;
  std::uint32_t behind = origin;
  std::size_t front = 0;
  std::size_t back = n;
  for (const std::size_t half = n / 2; front < half;) {
    const std::uint32_t f = forward[ahead];
    const std::uint32_t b = backward[behind];
    out[front++] = static_cast<std::uint8_t>(f);
    out[--back] = static_cast<std::uint8_t>(b);
    ahead = f >> 8;
    behind = b >> 8;
  }
  if (back > front) {
    const std::uint32_t b = backward[behind];
    out[--back] = static_cast<std::uint8_t>(b);
    behind = b >> 8;
  }
  // Where the walks met they must agree: a single cycle through origin.
  return ahead == behind;
}

bool Bzip2BlockDecode::UndoRuns(std::size_t outputLimit, std::vector<std::uint8_t>& output) const {
  const std::size_t n = count_;
  const std::uint8_t* in = unsorted_.data();
  output.resize(std::min(outputLimit, n + n / 4 + kLongestRun));
  std::size_t o = 0;
  for (std::size_t i = 0; i < n;) {
    if (output.size() - o < kLongestRun && output.size() < outputLimit) {
      output.resize(std::min(outputLimit, std::max(2 * output.size(), o + kLongestRun)));
    }
    std::uint8_t* out = output.data() + o;
    const std::size_t room = output.size() - o;
    const std::uint8_t byte = in[i];
    if (i + 1 == n || in[i + 1] != byte) {
      if (room == 0) return false;
      *out = byte;
      ++o;
      ++i;
      continue;
    }
    std::size_t same = 2;
    while (same < kRunBytes && i + same < n && in[i + same] == byte) ++same;
    if (same < kRunBytes) {
      if (room < same) return false;
      for (std::size_t k = 0; k < same; ++k) out[k] = byte;
      o += same;
      i += same;
      continue;
    }
    if (i + kRunBytes == n) return false;  // four equal bytes and no count
    const std::size_t length = kRunBytes + in[i + kRunBytes];
    if (room < length) return false;
    std::memset(out, byte, length);
    o += length;
    i += kRunBytes + 1;
  }
  output.resize(o);
  return true;
}

}  // namespace recover

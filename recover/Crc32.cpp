#include "recover/Crc32.h"

#include <libdeflate.h>

namespace recover {

// libdeflate's folds with carry-less multiplies where the processor has them,
// at about twice zlib's speed.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
  return libdeflate_crc32(crc, data, size);
}

namespace {

// Our own rather than zlib's crc32_combine, whose length is a z_off_t: 32
// bits in the Windows builds, short of a ZIP64 entry. The CRC is linear over
// GF(2): appending zero bits multiplies it by a 32x32 bit matrix, one word
// per column.
std::uint32_t MatrixTimes(const std::uint32_t* matrix, std::uint32_t vector) {
  std::uint32_t sum = 0;
  for (; vector != 0; vector >>= 1, ++matrix) {
    if (vector & 1u) sum ^= *matrix;
  }
  return sum;
}

void MatrixSquare(std::uint32_t* square, const std::uint32_t* matrix) {
  for (int n = 0; n < 32; ++n) square[n] = MatrixTimes(matrix, matrix[n]);
}

}  // namespace

std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
  if (secondLength == 0) return first;
  constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320u;
  std::uint32_t odd[32];   // one zero bit appended, then the odd powers
  std::uint32_t even[32];  // the even powers
  odd[0] = kReflectedPolynomial;
  for (int n = 1; n < 32; ++n) odd[n] = std::uint32_t{1} << (n - 1);
  MatrixSquare(even, odd);  // two zero bits
  MatrixSquare(odd, even);  // four
  // Squared on to one zero byte, then to each power of two bytes, applied
  // where the length has that bit.
  for (;;) {
    MatrixSquare(even, odd);
    if (secondLength & 1u) first = MatrixTimes(even, first);
    secondLength >>= 1;
    if (secondLength == 0) break;
    MatrixSquare(odd, even);
    if (secondLength & 1u) first = MatrixTimes(odd, first);
    secondLength >>= 1;
    if (secondLength == 0) break;
  }
  return first ^ second;
}

}  // namespace recover

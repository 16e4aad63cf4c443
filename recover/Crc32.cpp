#include "recover/Crc32.h"

#include <libdeflate.h>

namespace recover {

// libdeflate's folds with carry-less multiplies where the processor has them,
// at about twice zlib's speed.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
  return libdeflate_crc32(crc, data, size);
}

}  // namespace recover

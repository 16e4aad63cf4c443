#include "recover/StatedEnd.h"

#include <algorithm>

#include "recover/Descriptor.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;
namespace {

bool SizesDeferred(const LocalHeader& h) {
  return (h.flags & kFlagDescriptor) != 0 && h.compressedSize == 0 && h.uncompressedSize == 0;
}

}  // namespace

DataEnds::DataEnds(platform::ReadOnlyFile& file, const Evidence& evidence, const LocalHeader& h)
    : file_(file), evidence_(evidence) {
  if (!SizesDeferred(h)) declared_ = h.dataOffset + h.compressedSize;
}

bool DataEnds::Contains(std::uint64_t end) {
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

std::optional<std::uint32_t> StatedCrc(platform::ReadOnlyFile& file, const LocalHeader& h,
                                       std::uint64_t streamEnd) {
  if (!SizesDeferred(h)) return h.crc;
  if (auto d = ReadSignedDescriptor(file, streamEnd)) return d->crc;
  return std::nullopt;
}

std::optional<std::uint64_t> StatedSize(platform::ReadOnlyFile& file, const LocalHeader& h,
                                        std::uint64_t streamEnd) {
  if (!SizesDeferred(h)) return h.uncompressedSize;
  if (auto d = ReadSignedDescriptor(file, streamEnd)) return d->uncompressedSize;
  return std::nullopt;
}

}  // namespace recover

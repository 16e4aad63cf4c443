#include "recover/Descriptor.h"

#include "zip/ByteCursor.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;
namespace {

Descriptor Decode(const std::uint8_t* bytes, std::size_t available, bool withSignature, bool wide,
                  bool* ok) {
  ByteCursor cursor(bytes, available);
  Descriptor d;
  d.signedRecord = withSignature;
  if (withSignature) *ok = cursor.U32() == kDataDescriptorSignature;
  d.crc = cursor.U32();
  d.compressedSize = wide ? cursor.U64() : cursor.U32();
  d.uncompressedSize = wide ? cursor.U64() : cursor.U32();
  d.length = cursor.position();
  *ok = *ok && cursor.ok();
  return d;
}

// A 32-bit size field holds what a writer without ZIP64 could record of a
// larger size: its low 32 bits.
bool SizeMatches(std::uint64_t declared, std::uint64_t measured, bool wide) {
  return declared == (wide ? measured : measured & 0xFFFFFFFFu);
}

std::optional<Descriptor> MatchLayouts(platform::ReadOnlyFile& file, std::uint64_t offset,
                                       const std::uint32_t* crc, std::uint64_t compressedSize,
                                       std::uint64_t uncompressedSize, std::uint64_t length = 0) {
  std::uint8_t bytes[kSignatureSize + kDescriptorFields64Size] = {};
  const std::size_t got = offset < file.Length() ? file.ReadAt(offset, bytes, sizeof bytes) : 0;
  for (bool withSignature : {true, false}) {
    for (bool wide : {false, true}) {
      bool ok = true;
      const Descriptor d = Decode(bytes, got, withSignature, wide, &ok);
      if (ok && (length == 0 || d.length == length) && (crc == nullptr || d.crc == *crc) &&
          SizeMatches(d.compressedSize, compressedSize, wide) &&
          SizeMatches(d.uncompressedSize, uncompressedSize, wide)) {
        return d;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Descriptor> MatchDescriptor(platform::ReadOnlyFile& file, std::uint64_t offset,
                                          std::uint32_t crc, std::uint64_t compressedSize,
                                          std::uint64_t uncompressedSize) {
  return MatchLayouts(file, offset, &crc, compressedSize, uncompressedSize);
}

std::optional<Descriptor> MatchDescriptorOfLength(platform::ReadOnlyFile& file,
                                                  std::uint64_t offset, std::uint64_t length,
                                                  std::uint32_t crc, std::uint64_t compressedSize,
                                                  std::uint64_t uncompressedSize) {
  return MatchLayouts(file, offset, &crc, compressedSize, uncompressedSize, length);
}

std::optional<Descriptor> MatchDescriptorSizes(platform::ReadOnlyFile& file, std::uint64_t offset,
                                               std::uint64_t compressedSize,
                                               std::uint64_t uncompressedSize) {
  return MatchLayouts(file, offset, nullptr, compressedSize, uncompressedSize);
}

std::optional<Descriptor> ReadSignedDescriptor(platform::ReadOnlyFile& file, std::uint64_t offset) {
  std::uint8_t bytes[kSignatureSize + kDescriptorFieldsSize] = {};
  const std::size_t got = offset < file.Length() ? file.ReadAt(offset, bytes, sizeof bytes) : 0;
  bool ok = true;
  const Descriptor d = Decode(bytes, got, true, false, &ok);
  if (!ok) return std::nullopt;
  return d;
}

}  // namespace recover

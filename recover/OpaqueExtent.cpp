#include "recover/OpaqueExtent.h"

#include <algorithm>
#include <vector>

#include "recover/CentralWitness.h"
#include "recover/Descriptor.h"
#include "zip/ByteCursor.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;
namespace {

// Every encryption puts a header of its own before the data: traditional
// encryption's 12 bytes are the shortest, so encrypted data is never shorter.
constexpr std::uint64_t kShortestEncryptedData = 12;

bool Encrypted(const LocalHeader& h) { return (h.flags & kFlagEncrypted) != 0; }

bool SizesDeferred(const LocalHeader& h) {
  return (h.flags & kFlagDescriptor) != 0 && h.compressedSize == 0 && h.uncompressedSize == 0;
}

// Zero and a few bytes say nothing of encrypted data's length; a length past
// the end of the file still does (the file was cut).
bool Plausible(const LocalHeader& h, std::uint64_t compressed) {
  return !Encrypted(h) || compressed >= kShortestEncryptedData;
}

// The first signed descriptor after the data whose compressed size is its
// distance from the data's start.
std::optional<Descriptor> SignedDescriptorAfter(platform::ReadOnlyFile& file,
                                                const Evidence& evidence,
                                                std::uint64_t dataOffset) {
  if (evidence.signatures == nullptr) return std::nullopt;
  const auto& d = evidence.signatures->descriptors;
  for (auto at = std::lower_bound(d.begin(), d.end(), dataOffset); at != d.end(); ++at) {
    if (!TakeBudget(evidence, kSmallReadCost)) return std::nullopt;
    const std::uint64_t distance = *at - dataOffset;
    if (auto s = ReadSignedDescriptor(file, *at); s && s->compressedSize == distance) return s;
  }
  return std::nullopt;
}

// Completes an extent of known sizes with the descriptor after it, if the
// header announces one, and whether the layout confirms its end.
OpaqueExtent Placed(platform::ReadOnlyFile& file, const Evidence& evidence, const LocalHeader& h,
                    std::uint32_t crc, std::uint64_t compressed, std::uint64_t uncompressed) {
  OpaqueExtent x;
  x.crc = crc;
  x.compressedSize = compressed;
  x.uncompressedSize = uncompressed;
  if (compressed > file.Length() - h.dataOffset) return x;
  const std::uint64_t dataEnd = h.dataOffset + compressed;
  if (h.flags & kFlagDescriptor) {
    if (auto s = ReadSignedDescriptor(file, dataEnd)) x.descriptorLength = s->length;
  }
  x.confirmed = IsBoundary(file, evidence, dataEnd + x.descriptorLength);
  return x;
}

// A descriptor without signature that ends at end, whose compressed size is
// its distance from the data's start.
std::optional<Descriptor> UnsignedDescriptorEndingAt(platform::ReadOnlyFile& file,
                                                     std::uint64_t dataOffset, std::uint64_t end) {
  for (const std::size_t length : {kDescriptorFieldsSize, kDescriptorFields64Size}) {
    if (end - dataOffset < length) continue;
    std::uint8_t bytes[kDescriptorFields64Size];
    if (file.ReadAt(end - length, bytes, length) != length) continue;
    ByteCursor cursor(bytes, length);
    const bool wide = length == kDescriptorFields64Size;
    Descriptor d;
    d.crc = cursor.U32();
    d.compressedSize = wide ? cursor.U64() : cursor.U32();
    d.uncompressedSize = wide ? cursor.U64() : cursor.U32();
    d.length = length;
    if (cursor.ok() && d.compressedSize == end - length - dataOffset) return d;
  }
  return std::nullopt;
}

// The data runs to the next local header or central directory record, less
// a descriptor that ends there.
std::optional<OpaqueExtent> UpToNextRecord(platform::ReadOnlyFile& file, const Evidence& evidence,
                                           const LocalHeader& h) {
  if (evidence.signatures == nullptr) return std::nullopt;
  std::uint64_t next = file.Length();
  for (const auto* list : {&evidence.signatures->headers, &evidence.signatures->directory}) {
    if (const std::uint64_t at = NextOffset(*list, h.dataOffset); at != 0)
      next = std::min(next, at);
  }
  OpaqueExtent x;
  x.crc = h.crc;
  x.uncompressedSize = h.uncompressedSize;
  x.compressedSize = next - h.dataOffset;
  x.caveat = "its length is that of the gap before the next record";
  std::optional<Descriptor> descriptor;
  const auto& d = evidence.signatures->descriptors;
  for (auto at = std::lower_bound(d.begin(), d.end(), h.dataOffset);
       !descriptor && at != d.end() && *at < next; ++at) {
    if (!TakeBudget(evidence, kSmallReadCost)) break;
    const auto s = ReadSignedDescriptor(file, *at);
    if (s && *at + s->length == next) descriptor = s;
  }
  if (!descriptor && (h.flags & kFlagDescriptor) && TakeBudget(evidence, kSmallReadCost)) {
    descriptor = UnsignedDescriptorEndingAt(file, h.dataOffset, next);
  }
  if (descriptor) {
    x.crc = descriptor->crc;
    x.uncompressedSize = descriptor->uncompressedSize;
    x.compressedSize = next - descriptor->length - h.dataOffset;
    x.descriptorLength = descriptor->length;
  }
  if (!Plausible(h, x.compressedSize)) return std::nullopt;
  x.confirmed = true;
  return x;
}

}  // namespace

std::optional<OpaqueExtent> FindOpaqueExtent(platform::ReadOnlyFile& file, const Evidence& evidence,
                                             const LocalHeader& h) {
  if (h.dataOffset > file.Length()) return std::nullopt;
  // A signed descriptor as far from the data as it says confirms itself.
  if (h.flags & kFlagDescriptor) {
    const auto d = SignedDescriptorAfter(file, evidence, h.dataOffset);
    if (d && Plausible(h, d->compressedSize)) {
      OpaqueExtent x;
      x.crc = d->crc;
      x.compressedSize = d->compressedSize;
      x.uncompressedSize = d->uncompressedSize;
      x.descriptorLength = d->length;
      x.confirmed = IsBoundary(file, evidence, h.dataOffset + d->compressedSize + d->length);
      return x;
    }
  }
  std::vector<OpaqueExtent> fitting;
  if (!SizesDeferred(h) && Plausible(h, h.compressedSize)) {
    fitting.push_back(Placed(file, evidence, h, h.crc, h.compressedSize, h.uncompressedSize));
  }
  if (evidence.witness != nullptr) {
    // A header that defers its CRC-32 cannot be matched by it.
    const CentralRecord* record = SizesDeferred(h) || h.crc == 0
                                      ? evidence.witness->MatchByName(h.headerOffset, h.name)
                                      : evidence.witness->Match(h.headerOffset, h.name, h.crc);
    if (record != nullptr && Plausible(h, record->compressedSize)) {
      fitting.push_back(
          Placed(file, evidence, h, record->crc, record->compressedSize, record->uncompressedSize));
    }
  }
  for (const OpaqueExtent& x : fitting) {
    if (x.confirmed) return x;
  }
  if (!fitting.empty()) return fitting.front();
  return UpToNextRecord(file, evidence, h);
}

}  // namespace recover

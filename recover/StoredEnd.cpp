#include "recover/StoredEnd.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "recover/Descriptor.h"

namespace recover {
namespace {

constexpr std::size_t kReadBlock = 256 * 1024;
// Descriptor layouts that may sit between the data and the next header,
// longest first so that the data ends they give come in file order:
// without or with signature, 32- or 64-bit sizes.
constexpr std::uint64_t kDescriptorLengths[] = {24, 20, 16, 12};

enum class Boundary { kHeader, kDescriptor, kEndOfFile };

struct Checkpoint {
  std::uint64_t at;  // where the data would end
  Boundary what;
  bool operator<(const Checkpoint& other) const { return at < other.at; }
};

}  // namespace

std::optional<StoredEnd> FindStoredEnd(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                                       std::optional<std::uint32_t> expectedCrc,
                                       const Evidence& evidence, const StreamControl& control) {
  if (evidence.signatures == nullptr || dataOffset > file.Length()) return std::nullopt;
  std::vector<Checkpoint> points;
  const auto& headers = evidence.signatures->headers;
  const auto& descriptors = evidence.signatures->descriptors;
  for (auto h = std::lower_bound(headers.begin(), headers.end(), dataOffset); h != headers.end();
       ++h) {
    points.push_back({*h, Boundary::kHeader});
  }
  for (auto d = std::lower_bound(descriptors.begin(), descriptors.end(), dataOffset);
       d != descriptors.end(); ++d) {
    points.push_back({*d, Boundary::kDescriptor});
  }
  points.push_back({file.Length(), Boundary::kEndOfFile});
  std::sort(points.begin(), points.end());

  std::vector<std::uint8_t> block(kReadBlock);
  std::uint32_t crc = 0;
  std::uint64_t position = dataOffset;
  // CRC-32 of the bytes up to end, continuing from where the walk stands.
  auto crcUntil = [&](std::uint64_t end) -> bool {
    while (position < end) {
      if (control.running && control.running->load() == 0) return false;
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kReadBlock, end - position));
      if (evidence.budget != nullptr && !evidence.budget->Take(want)) return false;
      const std::size_t got = file.ReadAt(position, block.data(), want);
      crc = static_cast<std::uint32_t>(crc32(crc, block.data(), static_cast<uInt>(got)));
      position += got;
      if (got < want) return false;
    }
    return true;
  };

  for (const Checkpoint& point : points) {
    if (point.what == Boundary::kHeader) {
      // A descriptor without signature may end where the header starts.
      for (std::uint64_t length : kDescriptorLengths) {
        if (point.at - dataOffset < length) continue;
        const std::uint64_t end = point.at - length;
        if (end < position) continue;
        if (!crcUntil(end)) return std::nullopt;
        if (auto d = MatchDescriptor(file, end, crc, end - dataOffset, end - dataOffset)) {
          if (d->length == length) return StoredEnd{crc, end - dataOffset, d->length};
        }
      }
    }
    if (point.at < position) continue;
    if (!crcUntil(point.at)) return std::nullopt;
    const std::uint64_t length = point.at - dataOffset;
    if (point.what == Boundary::kDescriptor) {
      if (auto d = MatchDescriptor(file, point.at, crc, length, length)) {
        return StoredEnd{crc, length, d->length};
      }
    } else if (expectedCrc && crc == *expectedCrc) {
      return StoredEnd{crc, length, 0};
    }
  }
  return std::nullopt;
}

}  // namespace recover

#include "recover/StoredEnd.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "recover/Descriptor.h"
#include "scan/ZipFormat.h"

namespace recover {
namespace {

constexpr std::size_t kReadBlock = 256 * 1024;
// What looking for descriptors before one header costs the search budget: a
// few small reads, counted like a small block.
constexpr std::uint64_t kDescriptorLookCost = 4096;
// Descriptor layouts that may sit between the data and the next header,
// longest first so that the data ends they give come in file order:
// without or with signature, 32- or 64-bit sizes.
constexpr std::uint64_t kDescriptorLengths[] = {
    zipformat::kSignatureSize + zipformat::kDescriptorFields64Size,
    zipformat::kDescriptorFields64Size,
    zipformat::kSignatureSize + zipformat::kDescriptorFieldsSize,
    zipformat::kDescriptorFieldsSize,
};

enum class Boundary { kHeader, kDescriptor, kEndOfFile };

struct Checkpoint {
  std::uint64_t at;  // where the data would end
  Boundary what;
};

// The boundaries from dataOffset on, in file order, merged from the two
// sorted signature lists as the walk needs them: an entry that ends early
// costs only the boundaries before its end, however many follow.
class Checkpoints {
 public:
  Checkpoints(const SignatureOffsets& signatures, std::uint64_t dataOffset,
              std::uint64_t fileLength)
      : headers_(
            std::lower_bound(signatures.headers.begin(), signatures.headers.end(), dataOffset)),
        headersEnd_(signatures.headers.end()),
        descriptors_(std::lower_bound(signatures.descriptors.begin(), signatures.descriptors.end(),
                                      dataOffset)),
        descriptorsEnd_(signatures.descriptors.end()),
        fileLength_(fileLength) {}

  bool Next(Checkpoint& point) {
    const bool header = headers_ != headersEnd_;
    const bool descriptor = descriptors_ != descriptorsEnd_;
    if (header && (!descriptor || *headers_ <= *descriptors_)) {
      point = {*headers_++, Boundary::kHeader};
    } else if (descriptor) {
      point = {*descriptors_++, Boundary::kDescriptor};
    } else if (!endGiven_) {
      endGiven_ = true;
      point = {fileLength_, Boundary::kEndOfFile};
    } else {
      return false;
    }
    return true;
  }

 private:
  using Iterator = std::vector<std::uint64_t>::const_iterator;
  Iterator headers_, headersEnd_, descriptors_, descriptorsEnd_;
  std::uint64_t fileLength_;
  bool endGiven_ = false;
};

}  // namespace

std::optional<StoredEnd> FindStoredEnd(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                                       std::optional<std::uint32_t> expectedCrc,
                                       const Evidence& evidence, const StreamControl& control) {
  if (evidence.signatures == nullptr || dataOffset > file.Length()) return std::nullopt;
  Checkpoints points(*evidence.signatures, dataOffset, file.Length());

  std::vector<std::uint8_t> block(
      static_cast<std::size_t>(std::min<std::uint64_t>(kReadBlock, file.Length() - dataOffset)));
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

  Checkpoint point;
  while (points.Next(point)) {
    if (point.what == Boundary::kHeader) {
      if (evidence.budget != nullptr && !evidence.budget->Take(kDescriptorLookCost)) {
        return std::nullopt;
      }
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

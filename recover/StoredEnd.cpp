#include "recover/StoredEnd.h"

#include <algorithm>
#include <vector>

#include "recover/Crc32.h"
#include "recover/Descriptor.h"
#include "zip/ZipFormat.h"

namespace recover {
namespace {

constexpr std::size_t kReadBlock = 256 * 1024;
// Descriptor layouts that may sit between the data and the next header,
// longest first so that the data ends they give come in file order:
// without or with signature, 32- or 64-bit sizes.
constexpr std::uint64_t kDescriptorLengths[] = {
    zipformat::kSignatureSize + zipformat::kDescriptorFields64Size,
    zipformat::kDescriptorFields64Size,
    zipformat::kSignatureSize + zipformat::kDescriptorFieldsSize,
    zipformat::kDescriptorFieldsSize,
};

enum class Boundary { kHeader, kDescriptor, kDirectory, kEndOfFile };

struct Checkpoint {
  std::uint64_t at;  // where the data would end
  Boundary what;
};

// The boundaries from dataOffset on, in file order, merged from the sorted
// signature lists as the walk needs them: an entry that ends early costs only
// the boundaries before its end, however many follow.
class Checkpoints {
 public:
  Checkpoints(const SignatureOffsets& signatures, std::uint64_t dataOffset,
              std::uint64_t fileLength)
      : lists_{List(signatures.headers, dataOffset, Boundary::kHeader),
               List(signatures.descriptors, dataOffset, Boundary::kDescriptor),
               List(signatures.directory, dataOffset, Boundary::kDirectory)},
        fileLength_(fileLength) {}

  bool Next(Checkpoint& point) {
    List* first = nullptr;
    for (List& list : lists_) {
      if (list.at != list.end && (first == nullptr || *list.at < *first->at)) first = &list;
    }
    if (first != nullptr) {
      point = {*first->at++, first->what};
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
  struct List {
    List(const std::vector<std::uint64_t>& offsets, std::uint64_t from, Boundary kind)
        : at(std::lower_bound(offsets.begin(), offsets.end(), from)),
          end(offsets.end()),
          what(kind) {}
    Iterator at, end;
    Boundary what;
  };
  List lists_[3];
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
      if (!TakeBudget(evidence, want)) return false;
      const std::size_t got = file.ReadAt(position, block.data(), want);
      crc = Crc32(crc, block.data(), got);
      position += got;
      if (got < want) return false;
    }
    return true;
  };

  // Damaged data whose descriptor survived: the sizes place its end.
  auto damagedEnd = [&](const Descriptor& d, std::uint64_t length) {
    StoredEnd end{crc, length, d.length};
    end.crcConfirmed = false;
    end.declaredCrc = d.crc;
    return end;
  };
  Checkpoint point;
  while (points.Next(point)) {
    if (point.what != Boundary::kDescriptor && point.what != Boundary::kEndOfFile) {
      // A descriptor without signature may end where the record starts.
      for (std::uint64_t length : kDescriptorLengths) {
        if (point.at - dataOffset < length) continue;
        const std::uint64_t end = point.at - length;
        if (end < position) continue;
        if (!TakeBudget(evidence, kSmallReadCost) || !crcUntil(end)) return std::nullopt;
        const std::uint64_t data = end - dataOffset;
        if (auto d = MatchDescriptor(file, end, crc, data, data); d && d->length == length) {
          return StoredEnd{crc, data, d->length};
        }
        if (auto d = MatchDescriptorSizes(file, end, data, data); d && d->length == length) {
          return damagedEnd(*d, data);
        }
      }
    }
    if (point.at < position) continue;
    if (!crcUntil(point.at)) return std::nullopt;
    const std::uint64_t length = point.at - dataOffset;
    if (point.what == Boundary::kDescriptor) {
      if (!TakeBudget(evidence, kSmallReadCost)) return std::nullopt;
      if (auto d = MatchDescriptor(file, point.at, crc, length, length)) {
        return StoredEnd{crc, length, d->length};
      }
      if (auto d = MatchDescriptorSizes(file, point.at, length, length)) {
        return damagedEnd(*d, length);
      }
    } else if (expectedCrc && crc == *expectedCrc) {
      return StoredEnd{crc, length, 0};
    }
  }
  return std::nullopt;
}

}  // namespace recover

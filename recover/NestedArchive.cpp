#include "recover/NestedArchive.h"

#include <algorithm>

#include "recover/DataStream.h"
#include "recover/Descriptor.h"
#include "zip/ByteCursor.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;
namespace {

// The end record's fields after its signature, in order.
struct EndRecord {
  std::uint16_t disk = 0;
  std::uint16_t directoryDisk = 0;
  std::uint16_t entriesHere = 0;
  std::uint16_t entries = 0;
  std::uint32_t directorySize = 0;
  std::uint32_t directoryOffset = 0;
  std::uint16_t commentLength = 0;
};

// Farthest a local header lies before its data: the fixed part, the longest
// name and the longest extra field.
constexpr std::uint64_t kLongestLocalHeader = kLocalHeaderSize + 0xFFFF + kLongestExtraField;

bool ReadEndRecord(platform::ReadOnlyFile& file, std::uint64_t at, EndRecord& end) {
  std::uint8_t bytes[kEndRecordSize];
  if (at > file.Length() || file.Length() - at < kEndRecordSize ||
      file.ReadAt(at, bytes, sizeof bytes) != sizeof bytes) {
    return false;
  }
  ByteCursor cursor(bytes, sizeof bytes);
  cursor.Skip(kSignatureSize);
  end.disk = cursor.U16();
  end.directoryDisk = cursor.U16();
  end.entriesHere = cursor.U16();
  end.entries = cursor.U16();
  end.directorySize = cursor.U32();
  end.directoryOffset = cursor.U32();
  end.commentLength = cursor.U16();
  return cursor.ok();
}

bool Has(const std::vector<std::uint64_t>& sorted, std::uint64_t offset) {
  return std::binary_search(sorted.begin(), sorted.end(), offset);
}

bool AnyIn(const std::vector<std::uint64_t>& sorted, std::uint64_t from, std::uint64_t to) {
  const auto at = std::lower_bound(sorted.begin(), sorted.end(), from);
  return at != sorted.end() && *at < to;
}

// The archive whose end record is at `at`, if it lies inside another.
bool NestedAt(platform::ReadOnlyFile& file, const SignatureOffsets& s, std::uint64_t at,
              NestedArchive& archive) {
  EndRecord end;
  if (!ReadEndRecord(file, at, end)) return false;
  // One part of its own, with entries, and no ZIP64 record deferred to.
  if (end.disk != 0 || end.directoryDisk != 0 || end.entries == 0 ||
      end.entries != end.entriesHere || end.directorySize == kZip64Marker32 ||
      end.directoryOffset == kZip64Marker32 || end.directorySize > at) {
    return false;
  }
  const std::uint64_t directory = at - end.directorySize;
  if (!Has(s.central, directory) || end.directoryOffset > directory) return false;
  const std::uint64_t start = directory - end.directoryOffset;
  // Room for the header of the entry that holds it.
  if (start < kLocalHeaderSize) return false;
  std::uint8_t field[sizeof(std::uint32_t)];
  if (file.Length() - directory < kCentralHeaderSize ||
      file.ReadAt(directory + kCentralLocalOffset, field, sizeof field) != sizeof field) {
    return false;
  }
  const std::uint64_t firstHeader = ReadLe32(field);
  if (firstHeader >= end.directoryOffset || !Has(s.headers, start + firstHeader)) return false;
  archive.start = start;
  archive.end = at + kEndRecordSize + end.commentLength;
  if (archive.end > file.Length()) return false;
  // The outer archive goes on after it: more entries, or its directory.
  const bool outerGoesOn = AnyIn(s.headers, archive.end, file.Length()) ||
                           AnyIn(s.directory, archive.end, file.Length());
  if (!outerGoesOn) return false;
  // Between the outer header before it and its start, a directory would
  // belong to an archive that ends there, not to one that holds this one.
  const auto before = std::lower_bound(s.headers.begin(), s.headers.end(), start);
  const std::uint64_t previous = before == s.headers.begin() ? 0 : *std::prev(before);
  return !AnyIn(s.directory, previous, start);
}

}  // namespace

std::vector<NestedArchive> FindNestedArchives(platform::ReadOnlyFile& file,
                                              const SignatureOffsets& signatures) {
  std::vector<NestedArchive> found;
  for (const std::uint64_t at : signatures.ends) {
    NestedArchive archive;
    if (NestedAt(file, signatures, at, archive)) found.push_back(archive);
  }
  std::sort(found.begin(), found.end(),
            [](const NestedArchive& a, const NestedArchive& b) { return a.start < b.start; });
  return found;
}

const NestedArchive* NestedArchiveAt(const std::vector<NestedArchive>& archives,
                                     std::uint64_t offset, std::uint64_t from) {
  for (const NestedArchive& archive : archives) {
    if (archive.start > offset) break;
    if (archive.start >= from && offset < archive.end) return &archive;
  }
  return nullptr;
}

NestedEntry ReadNestedEntry(platform::ReadOnlyFile& file, const NestedArchive& archive,
                            const CentralWitness& witness, const StreamControl& control) {
  NestedEntry nested;
  LocalHeader& h = nested.header;
  h.headerOffset = archive.start;
  h.dataOffset = archive.start;
  h.versionNeeded = kVersionDefault;
  h.method = kMethodStored;
  h.compressedSize = archive.end - archive.start;
  h.uncompressedSize = h.compressedSize;
  const StreamResult r = StreamStored(file, archive.start, h.compressedSize, nullptr, control);
  if (r.end != StreamEnd::kComplete) return nested;
  const std::uint64_t from =
      archive.start > kLongestLocalHeader ? archive.start - kLongestLocalHeader : 0;
  for (const CentralRecord* record : witness.RecordsWithin(from, archive.start)) {
    if (record->method != kMethodStored || record->crc != r.crc ||
        record->headerOffset + kLocalHeaderSize + record->name.size() > archive.start) {
      continue;
    }
    h.headerOffset = record->headerOffset;
    h.crc = record->crc;
    h.name = record->name;
    h.flags = record->flags & kFlagUtf8;
    nested.recordMatches = true;
    break;
  }
  return nested;
}

CheckedEntry CheckNestedEntry(platform::ReadOnlyFile& file, const NestedEntry& nested,
                              const EntryOutput& output, const StreamControl& control) {
  CheckedEntry e;
  e.header = nested.header;
  const LocalHeader& h = e.header;
  const StreamResult r = StreamStored(file, h.dataOffset, h.compressedSize, output.write, control);
  e.crc = r.crc;
  e.compressedSize = r.compressedRead;
  e.uncompressedSize = r.produced;
  e.bytesRecovered = r.produced;
  e.bytesKnown = r.produced;
  e.dataEnd = h.dataOffset + r.compressedRead;
  e.extentEnd = e.dataEnd;
  e.state = EntryState::kDamaged;
  if (r.end == StreamEnd::kStopped) {
    e.stopped = true;
    e.reason = "stopped";
    return e;
  }
  if (r.end != StreamEnd::kComplete) {
    e.reason = "the data is cut short by the end of the file";
    return e;
  }
  if (nested.recordMatches && r.crc == h.crc) {
    e.state = EntryState::kVerified;
    return e;
  }
  if (auto d = MatchDescriptor(file, e.dataEnd, r.crc, r.compressedRead, r.produced)) {
    e.state = EntryState::kVerified;
    e.extentEnd += d->length;
    return e;
  }
  e.reason =
      "its local header is damaged; the archive stored in it is kept whole, unchecked (no central "
      "record or data descriptor gives its CRC-32)";
  return e;
}

}  // namespace recover

#include "recover/CentralWitness.h"

#include <algorithm>

#include "zip/ByteCursor.h"
#include "zip/ExtraField.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;
namespace {

// Central records lie one after another, so they are read through one
// window that moves forward instead of one read per record.
constexpr std::size_t kWindow = 256 * 1024;
// Distinct amounts of prepended data tried: each end record offers one.
constexpr std::size_t kMostShifts = 4;

class Window {
 public:
  explicit Window(platform::ReadOnlyFile& file) : file_(file) {}
  // The bytes [offset, offset + size), or null when the file ends first.
  // Valid until the next call.
  const std::uint8_t* At(std::uint64_t offset, std::size_t size) {
    if (offset < start_ || offset - start_ + size > bytes_.size()) {
      if (offset >= file_.Length() || file_.Length() - offset < size) return nullptr;
      bytes_.resize(std::max(kWindow, size));
      bytes_.resize(file_.ReadAt(offset, bytes_.data(), bytes_.size()));
      start_ = offset;
    }
    if (offset - start_ + size > bytes_.size()) return nullptr;
    return bytes_.data() + (offset - start_);
  }
  std::string Text(std::uint64_t offset, std::size_t size) {
    const std::uint8_t* p = At(offset, size);
    return p ? std::string(reinterpret_cast<const char*>(p), size) : std::string();
  }

 private:
  platform::ReadOnlyFile& file_;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t start_ = 0;
};

// Where a disk of the set starts in the joined stream; false for a disk the
// stream does not have.
bool DiskStart(const platform::ReadOnlyFile& file, std::uint32_t disk, std::uint64_t& start) {
  if (disk == 0) {
    start = 0;
    return true;
  }
  if (file.kind() != platform::VolumeKind::kSplit || disk >= file.parts().size()) return false;
  start = file.parts()[disk].start;
  return true;
}

// The extra field without its ZIP64 blocks, which a writer makes afresh;
// the ZIP64 values fill the fields marked in the record. Empty when the
// field is not a whole number of blocks.
std::string TakeZip64(const std::string& raw, std::uint64_t& uncompressed,
                      std::uint64_t& compressed, std::uint64_t& localOffset, std::uint32_t& disk) {
  std::string kept;
  ExtraBlocks blocks(raw);
  ExtraBlock block;
  while (blocks.Next(block)) {
    if (block.id != kZip64ExtraId) {
      kept += raw.substr(block.start, block.end - block.start);
      continue;
    }
    const Zip64Values values =
        ReadZip64Values(block, {uncompressed == kZip64Marker32, compressed == kZip64Marker32,
                                localOffset == kZip64Marker32, disk == kZip64Marker16});
    // A marked value the block is too short to hold reads as 0.
    if (uncompressed == kZip64Marker32) uncompressed = values.uncompressed.value_or(0);
    if (compressed == kZip64Marker32) compressed = values.compressed.value_or(0);
    if (localOffset == kZip64Marker32) localOffset = values.localOffset.value_or(0);
    if (disk == kZip64Marker16) disk = values.disk.value_or(0);
  }
  return blocks.whole() ? kept : std::string();
}

struct DirectoryEnd {
  std::uint64_t at = 0;  // the record's offset
  std::uint64_t shift = 0;
  bool fits = false;  // a central record lies where it says the directory is
  std::uint16_t commentLength = 0;
};

}  // namespace

CentralWitness CentralWitness::Gather(platform::ReadOnlyFile& file,
                                      const SignatureOffsets& signatures) {
  CentralWitness witness;
  Window window(file);
  const std::vector<std::uint64_t>& central = signatures.central;
  auto isCentral = [&](std::uint64_t offset) {
    return std::binary_search(central.begin(), central.end(), offset);
  };

  // Each end record says where its directory should start; where a central
  // record lies instead, the difference is data prepended to the archive.
  std::vector<std::uint64_t> shifts{0};
  std::vector<DirectoryEnd> ends;
  for (const std::uint64_t at : signatures.ends) {
    const std::uint8_t* p = window.At(at, kEndRecordSize);
    if (p == nullptr) continue;
    DirectoryEnd end;
    end.at = at;
    std::uint64_t size = ReadLe32(p + kEndDirectorySizeOffset);
    std::uint64_t offset = ReadLe32(p + kEndDirectoryOffsetOffset);
    std::uint32_t disk = ReadLe16(p + kEndDirectoryDiskOffset);
    const std::uint16_t commentLength = ReadLe16(p + kEndCommentLengthOffset);
    std::uint64_t directoryEnd = at;
    // A ZIP64 end record just before the locator holds the real values.
    const auto zip64 = std::upper_bound(signatures.ends64.begin(), signatures.ends64.end(), at);
    if (zip64 != signatures.ends64.begin() &&
        (size == kZip64Marker32 || offset == kZip64Marker32 || disk == kZip64Marker16)) {
      const std::uint64_t record = *std::prev(zip64);
      if (const std::uint8_t* q = window.At(record, kZip64EndRecordSize)) {
        size = ReadLe64(q + kZip64EndDirectorySizeOffset);
        offset = ReadLe64(q + kZip64EndDirectoryOffsetOffset);
        disk = ReadLe32(q + kZip64EndDirectoryDiskOffset);
        directoryEnd = record;
      }
    }
    std::uint64_t diskStart = 0;
    if (size <= directoryEnd && DiskStart(file, disk, diskStart)) {
      const std::uint64_t actual = directoryEnd - size;
      end.fits = isCentral(actual) || size == 0;
      if (end.fits) end.shift = actual - diskStart - offset;
    }
    end.commentLength = commentLength;
    ends.push_back(end);
    if (end.fits && shifts.size() < kMostShifts &&
        std::find(shifts.begin(), shifts.end(), end.shift) == shifts.end()) {
      shifts.push_back(end.shift);
    }
  }
  // The archive's own end record fits its directory and ends the file, as
  // readers find it; one inside the file (an archive stored in an entry)
  // names another archive's comment.
  for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
    if (!end->fits || end->at + kEndRecordSize + end->commentLength != file.Length()) continue;
    witness.archiveComment_ = window.Text(end->at + kEndRecordSize, end->commentLength);
    witness.hasArchiveComment_ = witness.archiveComment_.size() == end->commentLength;
    if (!witness.hasArchiveComment_) witness.archiveComment_.clear();
    break;
  }

  // Records of one directory never overlap; one that starts inside the last
  // record kept is skipped, so that what is kept never exceeds the file.
  std::uint64_t keptUntil = 0;
  for (const std::uint64_t at : central) {
    if (at < keptUntil) continue;
    const std::uint8_t* p = window.At(at, kCentralHeaderSize);
    if (p == nullptr) continue;
    CentralRecord record;
    record.madeBy = ReadLe16(p + kCentralMadeByOffset);
    record.flags = ReadLe16(p + kCentralFlagsOffset);
    record.method = ReadLe16(p + kCentralMethodOffset);
    record.crc = ReadLe32(p + kCentralCrcOffset);
    record.internalAttributes = ReadLe16(p + kCentralInternalOffset);
    record.externalAttributes = ReadLe32(p + kCentralExternalOffset);
    std::uint64_t compressed = ReadLe32(p + kCentralCompressedOffset);
    std::uint64_t uncompressed = ReadLe32(p + kCentralUncompressedOffset);
    std::uint64_t localOffset = ReadLe32(p + kCentralLocalOffset);
    std::uint32_t disk = ReadLe16(p + kCentralDiskOffset);
    const std::uint16_t nameLength = ReadLe16(p + kCentralNameLengthOffset);
    const std::uint16_t extraLength = ReadLe16(p + kCentralExtraLengthOffset);
    const std::uint16_t commentLength = ReadLe16(p + kCentralCommentLengthOffset);
    // A record cut inside its name names nothing; one cut later keeps what
    // is whole.
    const std::uint64_t nameAt = at + kCentralHeaderSize;
    record.name = window.Text(nameAt, nameLength);
    if (record.name.size() != nameLength || nameLength == 0) continue;
    const std::string extra = window.Text(nameAt + nameLength, extraLength);
    if (extra.size() == extraLength) {
      record.extra = TakeZip64(extra, uncompressed, compressed, localOffset, disk);
      record.comment = window.Text(nameAt + nameLength + extraLength, commentLength);
    }
    record.compressedSize = compressed;
    record.uncompressedSize = uncompressed;
    std::uint64_t diskStart = 0;
    if (!DiskStart(file, disk, diskStart)) continue;
    keptUntil = nameAt + nameLength + extraLength + commentLength;
    const std::size_t index = witness.records_.size();
    record.headerOffset = diskStart + localOffset;
    witness.records_.push_back(std::move(record));
    for (const std::uint64_t shift : shifts) {
      witness.byOffset_.emplace(diskStart + localOffset + shift, index);
    }
  }

  // A record pointing where no local signature is, whose name is there all
  // the same, vouches for a header whose signature was damaged.
  const std::vector<std::uint64_t>& headers = signatures.headers;
  std::vector<std::uint8_t> local;
  for (const auto& [offset, index] : witness.byOffset_) {
    if (std::binary_search(headers.begin(), headers.end(), offset)) continue;
    const CentralRecord& record = witness.records_[index];
    local.resize(kLocalHeaderSize + record.name.size());
    if (offset > file.Length() || file.ReadAt(offset, local.data(), local.size()) != local.size())
      continue;
    if (ReadLe16(local.data() + kNameLengthOffset) != record.name.size() ||
        record.name.compare(0, record.name.size(),
                            reinterpret_cast<const char*>(local.data()) + kLocalHeaderSize,
                            record.name.size()) != 0) {
      continue;
    }
    witness.vouched_.push_back(offset);
  }
  std::sort(witness.vouched_.begin(), witness.vouched_.end());
  witness.vouched_.erase(std::unique(witness.vouched_.begin(), witness.vouched_.end()),
                         witness.vouched_.end());
  return witness;
}

bool CentralWitness::Vouches(std::uint64_t offset) const {
  return std::binary_search(vouched_.begin(), vouched_.end(), offset);
}

const CentralRecord* CentralWitness::Match(std::uint64_t headerOffset, const std::string& name,
                                           std::uint32_t crc) const {
  const auto [first, last] = byOffset_.equal_range(headerOffset);
  for (auto it = first; it != last; ++it) {
    const CentralRecord& record = records_[it->second];
    if (record.name == name && record.crc == crc) return &record;
  }
  return nullptr;
}

std::vector<const CentralRecord*> CentralWitness::RecordsAt(std::uint64_t headerOffset) const {
  std::vector<const CentralRecord*> at;
  const auto [first, last] = byOffset_.equal_range(headerOffset);
  for (auto it = first; it != last; ++it) at.push_back(&records_[it->second]);
  return at;
}

const CentralRecord* CentralWitness::MatchByName(std::uint64_t headerOffset,
                                                 const std::string& name) const {
  const auto [first, last] = byOffset_.equal_range(headerOffset);
  for (auto it = first; it != last; ++it) {
    if (records_[it->second].name == name) return &records_[it->second];
  }
  return nullptr;
}

EntryMetadata CentralWitness::MetadataFor(std::uint64_t headerOffset, const std::string& name,
                                          std::uint32_t crc) const {
  EntryMetadata metadata;
  const CentralRecord* record = Match(headerOffset, name, crc);
  if (record == nullptr) return metadata;
  metadata.known = true;
  metadata.madeBy = record->madeBy;
  metadata.internalAttributes = record->internalAttributes;
  metadata.externalAttributes = record->externalAttributes;
  metadata.centralExtra = record->extra;
  metadata.comment = record->comment;
  return metadata;
}

std::vector<const CentralRecord*> CentralWitness::RecordsWithin(std::uint64_t start,
                                                                std::uint64_t end) const {
  std::vector<const CentralRecord*> within;
  for (const CentralRecord& record : records_) {
    if (record.headerOffset >= start && record.headerOffset < end) within.push_back(&record);
  }
  return within;
}

bool ReadEntryHeader(platform::ReadOnlyFile& file, std::uint64_t offset, const Evidence& evidence,
                     LocalHeader& header, std::string* error) {
  if (ReadLocalHeader(file, offset, header, error)) return true;
  return evidence.witness != nullptr && evidence.witness->Vouches(offset) &&
         ReadLocalHeaderWhateverSignature(file, offset, header);
}

}  // namespace recover

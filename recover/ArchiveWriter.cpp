#include "recover/ArchiveWriter.h"

#include <algorithm>

#include "recover/EntryName.h"
#include "zip/ByteCursor.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;
namespace {

constexpr std::size_t kCopyBlock = 1024 * 1024;
constexpr std::uint64_t kMax32 = kZip64Marker32;
// Host 3 (Unix): readers then take names without a code page conversion, as
// the local headers are taken, and the attributes below as Unix modes.
constexpr std::uint16_t kMadeByUnix = 3;
constexpr std::uint32_t kUnixFileMode = 0100644;
constexpr std::uint32_t kUnixFolderMode = 040755;
constexpr std::uint32_t kDosDirectoryAttribute = 0x10;
// Deflate's compression level hint and the UTF-8 name flag.
constexpr std::uint16_t kVerifiedFlags = kFlagDeflateOptions | kFlagUtf8;

bool NeedsZip64(std::uint64_t value) { return value >= kMax32; }

// Encrypted data whose header had the sizes after it keeps that form: the
// traditional encryption's check byte depends on bit 3.
bool KeepsDescriptor(const CheckedEntry& e) {
  return (e.header.flags & kFlagEncrypted) && (e.header.flags & kFlagDescriptor);
}

}  // namespace

ArchiveWriter::CentralRecord ArchiveWriter::Describe(const CheckedEntry& entry,
                                                     const EntryMetadata& metadata,
                                                     std::vector<std::uint8_t>& header) const {
  const LocalHeader& h = entry.header;
  const bool keepsDescriptor = KeepsDescriptor(entry);
  const bool sizes64 = NeedsZip64(entry.compressedSize) || NeedsZip64(entry.uncompressedSize);
  CentralRecord record;
  // A verified entry is plain stored or deflated data: it needs no more than
  // version 2.0 (4.5 with ZIP64) and keeps only the flags that describe it,
  // whatever a damaged header claimed. Other entries keep what they declare.
  const std::uint16_t version = sizes64 ? kVersionZip64 : kVersionDefault;
  const bool verified = entry.state == EntryState::kVerified;
  record.versionNeeded = verified ? version : std::max(h.versionNeeded, version);
  if (verified) {
    record.flags = h.flags & kVerifiedFlags;
  } else {
    record.flags =
        keepsDescriptor ? h.flags : static_cast<std::uint16_t>(h.flags & ~kFlagDescriptor);
  }
  record.method = h.method;
  record.dosTime = h.dosTime;
  record.dosDate = h.dosDate;
  record.crc = entry.crc;
  record.compressedSize = entry.compressedSize;
  record.uncompressedSize = entry.uncompressedSize;
  record.localOffset = out_.Written();
  record.name = h.name;
  // The source's own central extra field, where it matched, is kept as it was.
  record.extra = metadata.known ? metadata.centralExtra : CentralCopyBlocks(h.extra);
  record.metadata = metadata;

  std::string extra = h.extra;
  if (sizes64) {
    std::vector<std::uint8_t> block;
    ByteAppender b(block);
    b.U16(kZip64ExtraId);
    b.U16(kZip64SizesSize);
    b.U64(entry.uncompressedSize);
    b.U64(entry.compressedSize);
    extra.insert(0, reinterpret_cast<const char*>(block.data()), block.size());
  }
  if (extra.size() > kLongestExtraField) {
    extra.erase(sizes64 ? kExtraBlockHeaderSize + kZip64SizesSize : 0);
  }

  header.clear();
  ByteAppender w(header);
  w.U32(kLocalHeaderSignature);
  w.U16(record.versionNeeded);
  w.U16(record.flags);
  w.U16(record.method);
  w.U16(record.dosTime);
  w.U16(record.dosDate);
  w.U32(keepsDescriptor ? 0 : record.crc);
  w.U32(keepsDescriptor ? 0 : sizes64 ? kMax32 : static_cast<std::uint32_t>(entry.compressedSize));
  w.U32(keepsDescriptor ? 0
        : sizes64       ? kMax32
                        : static_cast<std::uint32_t>(entry.uncompressedSize));
  w.U16(static_cast<std::uint16_t>(h.name.size()));
  w.U16(static_cast<std::uint16_t>(extra.size()));
  w.Bytes(h.name);
  w.Bytes(extra);
  return record;
}

void ArchiveWriter::Keep(CentralRecord record) {
  namesLookLikeZip64Records_ = namesLookLikeZip64Records_ ||
                               record.name.find("PK\x06\x06") != std::string::npos ||
                               record.name.find("PK\x06\x07") != std::string::npos;
  central_.push_back(std::move(record));
}

bool ArchiveWriter::Add(const CheckedEntry& entry, platform::ReadOnlyFile& source,
                        const StreamControl& control, const EntryMetadata& metadata,
                        const StoredCopy* checked) {
  const LocalHeader& h = entry.header;
  const bool keepsDescriptor = KeepsDescriptor(entry);
  const bool sizes64 = NeedsZip64(entry.compressedSize) || NeedsZip64(entry.uncompressedSize);
  std::vector<std::uint8_t> header;
  CentralRecord record = Describe(entry, metadata, header);
  out_.Write(header.data(), header.size());

  if (checked && checked->Covers(h.dataOffset, entry.compressedSize)) {
    if (!WriteChecked(*checked, entry.compressedSize, control)) return false;
  } else if (!CopyFromSource(h.dataOffset, entry.compressedSize, source, control)) {
    return false;
  }

  if (keepsDescriptor) {
    std::vector<std::uint8_t> descriptor;
    ByteAppender d(descriptor);
    d.U32(kDataDescriptorSignature);
    d.U32(record.crc);
    if (sizes64) {
      d.U64(entry.compressedSize);
      d.U64(entry.uncompressedSize);
    } else {
      d.U32(static_cast<std::uint32_t>(entry.compressedSize));
      d.U32(static_cast<std::uint32_t>(entry.uncompressedSize));
    }
    out_.Write(descriptor.data(), descriptor.size());
  }
  Keep(std::move(record));
  return true;
}

void ArchiveWriter::BeginStream(const LocalHeader& listed) {
  // The header the entry gets if its check verifies it as it is declared:
  // its fields are set right once the check has ended.
  CheckedEntry guess;
  guess.header = listed;
  guess.state = EntryState::kVerified;
  guess.crc = listed.crc;
  guess.compressedSize = guess.uncompressedSize = listed.compressedSize;
  std::vector<std::uint8_t> header;
  Describe(guess, {}, header);
  streamStart_ = out_.Written();
  streamHeader_ = header.size();
  out_.Write(header.data(), header.size());
}

bool ArchiveWriter::EndStream(const CheckedEntry& entry, std::uint64_t dataOffset,
                              const StreamControl& control, const EntryMetadata& metadata) {
  const std::uint64_t dataStart = streamStart_ + streamHeader_;
  std::vector<std::uint8_t> header;
  CentralRecord record = Describe(entry, metadata, header);
  // Only a stored entry verified where its data was streamed from, whose
  // bytes are all there and whose header is as long as the one guessed, is
  // complete behind it; any other is written again from the source.
  const bool whole = entry.state == EntryState::kVerified && entry.header.method == kMethodStored &&
                     !KeepsDescriptor(entry) && entry.header.dataOffset == dataOffset &&
                     header.size() == streamHeader_ &&
                     out_.Written() - dataStart == entry.compressedSize;
  if (!whole) {
    DropStream();
    return false;
  }
  out_.Overwrite(streamStart_, header.data(), header.size());
  record.localOffset = streamStart_;
  if (control.onBytesRead && entry.compressedSize > 0) control.onBytesRead(entry.compressedSize);
  Keep(std::move(record));
  return true;
}

void ArchiveWriter::DropStream() {
  if (!out_.KeepFirst(streamStart_)) throw WriteError("the repaired archive could not be cut back");
}

EntryOutput ArchiveWriter::StreamOutput() {
  EntryOutput output;
  output.write = [this](const std::uint8_t* data, std::size_t size) { out_.Write(data, size); };
  output.restart = [this] { out_.KeepFirst(streamStart_ + streamHeader_); };
  output.keep = [this](std::uint64_t length) {
    return out_.KeepFirst(streamStart_ + streamHeader_ + length);
  };
  return output;
}

bool ArchiveWriter::WriteChecked(const StoredCopy& checked, std::uint64_t length,
                                 const StreamControl& control) {
  if (control.running && control.running->load() == 0) return false;
  out_.Write(checked.data(), static_cast<std::size_t>(length));
  if (control.onBytesRead && length > 0) control.onBytesRead(length);
  return true;
}

bool ArchiveWriter::CopyFromSource(std::uint64_t offset, std::uint64_t length,
                                   platform::ReadOnlyFile& source, const StreamControl& control) {
  // Grown to the largest entry copied so far, up to a whole block: small
  // archives allocate small.
  const std::size_t blockWanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, length));
  if (copyBlock_.size() < blockWanted) copyBlock_.resize(blockWanted);
  std::vector<std::uint8_t>& block = copyBlock_;
  std::uint64_t copied = 0;
  while (copied < length) {
    if (control.running && control.running->load() == 0) return false;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), length - copied));
    const std::size_t got = source.ReadAt(offset + copied, block.data(), want);
    if (got != want) throw WriteError("the archive became shorter while it was being copied");
    out_.Write(block.data(), got);
    copied += got;
    if (control.onBytesRead) control.onBytesRead(got);
  }
  return true;
}

void ArchiveWriter::Finish() {
  const std::uint64_t directoryOffset = out_.Written();
  std::vector<std::uint8_t> bytes;
  ByteAppender w(bytes);
  for (const CentralRecord& r : central_) {
    const bool big =
        NeedsZip64(r.uncompressedSize) || NeedsZip64(r.compressedSize) || NeedsZip64(r.localOffset);
    std::vector<std::uint8_t> extra;
    ByteAppender z(extra);
    if (big) {
      // The central ZIP64 block holds only the fields marked in the record.
      std::vector<std::uint8_t> data;
      ByteAppender d(data);
      if (NeedsZip64(r.uncompressedSize)) d.U64(r.uncompressedSize);
      if (NeedsZip64(r.compressedSize)) d.U64(r.compressedSize);
      if (NeedsZip64(r.localOffset)) d.U64(r.localOffset);
      z.U16(kZip64ExtraId);
      z.U16(static_cast<std::uint16_t>(data.size()));
      extra.insert(extra.end(), data.begin(), data.end());
    }
    const std::uint16_t version =
        big ? std::max<std::uint16_t>(r.versionNeeded, kVersionZip64) : r.versionNeeded;
    const bool isFolder = !r.name.empty() && r.name.back() == '/' && r.uncompressedSize == 0;
    const EntryMetadata& m = r.metadata;
    w.U32(kCentralHeaderSignature);
    // The source's host system says how its attributes read; its version
    // byte is kept unless the record now needs ZIP64.
    const std::uint16_t madeByVersion =
        m.known ? std::max<std::uint16_t>(m.madeBy & 0xFF, big ? kVersionZip64 : 0) : version;
    w.U16(static_cast<std::uint16_t>(((m.known ? m.madeBy >> 8 : kMadeByUnix) << 8) |
                                     std::min(madeByVersion, kVersionHighest)));
    w.U16(version);
    w.U16(r.flags);
    w.U16(r.method);
    w.U16(r.dosTime);
    w.U16(r.dosDate);
    w.U32(r.crc);
    w.U32(NeedsZip64(r.compressedSize) ? kMax32 : static_cast<std::uint32_t>(r.compressedSize));
    w.U32(NeedsZip64(r.uncompressedSize) ? kMax32 : static_cast<std::uint32_t>(r.uncompressedSize));
    w.U16(static_cast<std::uint16_t>(r.name.size()));
    if (extra.size() + r.extra.size() <= kLongestExtraField)
      extra.insert(extra.end(), r.extra.begin(), r.extra.end());
    w.U16(static_cast<std::uint16_t>(extra.size()));
    w.U16(static_cast<std::uint16_t>(m.comment.size()));
    w.U16(0);  // disk number start
    w.U16(m.internalAttributes);
    if (m.known) {
      w.U32(m.externalAttributes);
    } else {
      w.U32(isFolder ? (kUnixFolderMode << 16) | kDosDirectoryAttribute : kUnixFileMode << 16);
    }
    w.U32(NeedsZip64(r.localOffset) ? kMax32 : static_cast<std::uint32_t>(r.localOffset));
    w.Bytes(r.name);
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    w.Bytes(m.comment);
    if (bytes.size() >= kCopyBlock) {
      out_.Write(bytes.data(), bytes.size());
      bytes.clear();
    }
  }
  out_.Write(bytes.data(), bytes.size());
  bytes.clear();
  const std::uint64_t directoryEnd = out_.Written();
  const std::uint64_t directorySize = directoryEnd - directoryOffset;
  const std::uint64_t count = central_.size();
  // A name holding the ZIP64 record signatures can sit where readers look for
  // the ZIP64 locator; real ZIP64 records put a true one there.
  const bool zip64End = count >= kZip64Marker16 || NeedsZip64(directorySize) ||
                        NeedsZip64(directoryOffset) || namesLookLikeZip64Records_;
  if (zip64End) {
    w.U32(kZip64EndRecordSignature);
    w.U64(kZip64EndRecordSize - 12);  // the record's size after this field
    w.U16(kVersionZip64);             // made by
    w.U16(kVersionZip64);             // needed
    w.U32(0);                         // this disk
    w.U32(0);                         // disk with the directory
    w.U64(count);
    w.U64(count);
    w.U64(directorySize);
    w.U64(directoryOffset);
    w.U32(kZip64LocatorSignature);
    w.U32(0);  // disk with the ZIP64 end record
    w.U64(directoryEnd);
    w.U32(1);  // total disks
  }
  w.U32(kEndRecordSignature);
  w.U16(0);  // this disk
  w.U16(0);  // disk with the directory
  const std::uint16_t count16 =
      count >= kZip64Marker16 ? kZip64Marker16 : static_cast<std::uint16_t>(count);
  w.U16(count16);
  w.U16(count16);
  w.U32(NeedsZip64(directorySize) ? kMax32 : static_cast<std::uint32_t>(directorySize));
  w.U32(NeedsZip64(directoryOffset) ? kMax32 : static_cast<std::uint32_t>(directoryOffset));
  w.U16(static_cast<std::uint16_t>(archiveComment_.size()));
  w.Bytes(archiveComment_);
  out_.Write(bytes.data(), bytes.size());
}

}  // namespace recover

#include "recover/ExtractedMetadata.h"

#include <algorithm>

#include "platform/DosTime.h"
#include "recover/EntryName.h"
#include "zip/ByteCursor.h"
#include "zip/ExtraField.h"
#include "zip/ZipFormat.h"

namespace recover {
namespace {

using zipformat::ByteCursor;

// Extended timestamp (Info-ZIP "UT"): a flags byte, then the times its bits
// name, modification time first, as signed 32-bit Unix times.
constexpr std::uint16_t kExtendedTimestampId = 0x5455;
constexpr std::uint8_t kExtendedTimestampModified = 0x01;
// NTFS times: 4 reserved bytes, then tagged attributes; tag 1 holds the
// modification, access and creation times in 100 ns since 1601.
constexpr std::uint16_t kNtfsExtraId = 0x000A;
constexpr std::size_t kNtfsReservedSize = 4;
constexpr std::uint16_t kNtfsTimesTag = 1;
constexpr std::size_t kNtfsTimesSize = 24;
constexpr std::uint64_t kTicksPerSecond = 10000000;
constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ull;

// The host system byte of "version made by".
constexpr std::uint8_t kHostFat = 0;
constexpr std::uint8_t kHostUnix = 3;
constexpr std::uint8_t kHostHpfs = 6;
constexpr std::uint8_t kHostNtfs = 10;
constexpr std::uint8_t kHostVfat = 14;
constexpr std::uint8_t kHostOsx = 19;
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixLinkType = 0120000;
constexpr std::uint32_t kUnixFolderType = 0040000;
constexpr std::uint32_t kDosFolder = 0x10;
constexpr std::uint32_t kUnixPermissions = 0777;
constexpr std::uint32_t kDosKeptAttributes = 0x07;  // read-only, hidden, system
constexpr std::uint32_t kDosReadOnly = 0x01;
constexpr std::uint32_t kUnixOwnerWrite = 0200;

// The MS-DOS attributes a record gives: the low byte where the host keeps
// them there, the missing owner write bit of a Unix mode as read-only; other
// hosts' low bytes mean nothing to Windows.
std::uint32_t DosAttributes(std::uint16_t madeBy, std::uint32_t external) {
  const std::uint8_t host = static_cast<std::uint8_t>(madeBy >> 8);
  if (host == kHostFat || host == kHostHpfs || host == kHostNtfs || host == kHostVfat) {
    return external & kDosKeptAttributes;
  }
  const std::uint32_t unixMode = external >> 16;
  if ((host == kHostUnix || host == kHostOsx) && unixMode != 0) {
    return (unixMode & kUnixOwnerWrite) ? 0 : kDosReadOnly;
  }
  return 0;
}

bool NtfsTime(ByteCursor block, std::int64_t& unixTime) {
  block.Skip(kNtfsReservedSize);
  while (block.ok() && block.remaining() >= 4) {
    const std::uint16_t tag = block.U16();
    const std::uint16_t size = block.U16();
    if (tag == kNtfsTimesTag && size >= kNtfsTimesSize) {
      const std::uint64_t ticks = block.U64();
      if (!block.ok() || ticks / kTicksPerSecond < kSecondsFrom1601To1970) return false;
      unixTime = static_cast<std::int64_t>(ticks / kTicksPerSecond - kSecondsFrom1601To1970);
      return true;
    }
    block.Skip(size);
  }
  return false;
}

}  // namespace

bool ExtraFieldTime(const std::string& extra, std::int64_t& unixTime) {
  bool ntfsFound = false;
  std::int64_t ntfs = 0;
  zipformat::ExtraBlocks blocks(extra);
  zipformat::ExtraBlock found;
  while (blocks.Next(found)) {
    ByteCursor block(found.data, found.size);
    if (found.id == kExtendedTimestampId) {
      const std::uint8_t flags = block.U8();
      if ((flags & kExtendedTimestampModified) == 0) continue;
      const std::int32_t seconds = static_cast<std::int32_t>(block.U32());
      if (!block.ok()) continue;
      unixTime = seconds;
      return true;
    }
    if (found.id == kNtfsExtraId && !ntfsFound) ntfsFound = NtfsTime(block, ntfs);
  }
  if (ntfsFound) unixTime = ntfs;
  return ntfsFound;
}

bool MarksFolder(std::uint16_t madeBy, std::uint32_t external) {
  const std::uint8_t host = static_cast<std::uint8_t>(madeBy >> 8);
  if (host == kHostFat || host == kHostHpfs || host == kHostNtfs || host == kHostVfat) {
    return (external & kDosFolder) != 0;
  }
  const std::uint32_t unixMode = external >> 16;
  return (host == kHostUnix || host == kHostOsx) && (unixMode & kUnixTypeMask) == kUnixFolderType;
}

ExtractedMetadata MetadataToExtract(const LocalHeader& header, const EntryMetadata& central) {
  ExtractedMetadata m;
  m.dosDate = header.dosDate;
  m.dosTime = header.dosTime;
  // The local field carries the times; the central one only repeats the
  // modification time.
  m.hasUnixTime = ExtraFieldTime(header.extra, m.unixTime) ||
                  (central.known && ExtraFieldTime(central.centralExtra, m.unixTime));
  if (!central.known) return m;
  m.dosAttributes = DosAttributes(central.madeBy, central.externalAttributes);
  const std::uint32_t unixMode = central.externalAttributes >> 16;
  if ((central.madeBy >> 8) == kHostUnix && unixMode != 0) {
    m.hasMode = true;
    m.mode = unixMode & kUnixPermissions;
    m.symbolicLink = (unixMode & kUnixTypeMask) == kUnixLinkType;
  }
  return m;
}

void ApplyToFile(const ExtractedMetadata& metadata, OutputFile& file) {
  file.SetDosTime(metadata.dosDate, metadata.dosTime);
  if (metadata.hasUnixTime) file.SetUnixTime(metadata.unixTime);
  if (metadata.hasMode && !metadata.symbolicLink) file.SetPermissions(metadata.mode);
  if (!metadata.symbolicLink) file.SetDosAttributes(metadata.dosAttributes);
}

bool FolderTime(const ExtractedMetadata& metadata, std::int64_t& unixTime) {
  if (metadata.hasUnixTime) {
    unixTime = metadata.unixTime;
    return true;
  }
  const std::time_t when = platform::LocalTimeFromDos(metadata.dosDate, metadata.dosTime);
  if (when == static_cast<std::time_t>(-1)) return false;
  unixTime = when;
  return true;
}

platform::PathString MakeFreeLink(const FolderHandle& folder, const std::string& name,
                                  const std::string& target) {
  for (unsigned n = 1;; ++n) {
    const std::string candidate = NumberedName(name, n);
    if (!folder.Has(candidate) && folder.MakeLink(candidate, target)) {
      return folder.PathOf(candidate);
    }
  }
}

void KeepLinkTarget(std::string& target, const std::uint8_t* bytes, std::size_t size) {
  if (target.size() > kLongestLinkTarget) return;
  target.append(reinterpret_cast<const char*>(bytes),
                std::min(size, kLongestLinkTarget + 1 - target.size()));
}

std::string LinkWrittenAsFile(const std::string& name) {
  return name +
         " is a symbolic link whose target is absolute, leaves its folder or cannot be "
         "made here: written as a file holding the target";
}

bool LinkStaysInside(const std::string& target) {
  if (target.empty() || target[0] == '/' || target[0] == '\\') return false;
  if (target.size() >= 2 && target[1] == ':') return false;
  if (target.find('\0') != std::string::npos) return false;
  // No part may climb: a chain of links that each climb within the folder
  // could otherwise lead out of it together.
  std::size_t start = 0;
  while (start <= target.size()) {
    std::size_t end = target.find_first_of("/\\", start);
    if (end == std::string::npos) end = target.size();
    if (target.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace recover

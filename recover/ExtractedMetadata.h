#pragma once
// What an extracted file gets back besides its bytes, as unzip restores it:
// the modification time from the extended-timestamp field, else the NTFS
// times, else the MS-DOS time; permission bits from a record made on Unix
// (never setuid, setgid or sticky); whether the entry is a symbolic link;
// the MS-DOS attributes for Windows.

#include <cstdint>
#include <string>

#include "recover/CentralWitness.h"
#include "recover/LocalHeader.h"
#include "recover/OutputFile.h"

namespace recover {

struct ExtractedMetadata {
  bool hasUnixTime = false;
  std::int64_t unixTime = 0;  // seconds since 1970, UTC
  std::uint16_t dosDate = 0;  // local time, when there is no Unix time
  std::uint16_t dosTime = 0;
  bool hasMode = false;
  std::uint32_t mode = 0;  // permission bits only (0777)
  bool symbolicLink = false;
  std::uint32_t dosAttributes = 0;  // read-only, hidden, system
};

ExtractedMetadata MetadataToExtract(const LocalHeader& header, const EntryMetadata& central);

// Whether a record marks its entry a folder by its attributes alone: the
// MS-DOS folder bit where the host keeps MS-DOS attributes, a Unix mode of a
// folder. DOS-era writers named folders without the trailing slash.
bool MarksFolder(std::uint16_t madeBy, std::uint32_t external);

// Stamps the file with the time and, for a regular file, the mode; a link
// entry written as a file keeps the default mode.
void ApplyToFile(const ExtractedMetadata& metadata, OutputFile& file);

// The time a folder gets: the Unix time, else the DOS time taken as local
// time; false when there is none the system can take.
bool FolderTime(const ExtractedMetadata& metadata, std::int64_t& unixTime);

// The Unix time in an extended-timestamp or NTFS block of extra, if any.
bool ExtraFieldTime(const std::string& extra, std::int64_t& unixTime);

// The longest link target made as a link; a longer one is written as a file.
constexpr std::size_t kLongestLinkTarget = 4096;

// Makes a link to target in folder under name, or "name (2)"... when taken;
// returns the path made. Throws PathError.
platform::PathString MakeFreeLink(const FolderHandle& folder, const std::string& name,
                                  const std::string& target);

// Appends the bytes to target while it is no longer than kLongestLinkTarget.
void KeepLinkTarget(std::string& target, const std::uint8_t* bytes, std::size_t size);
// The report's note for a link entry written as a file.
std::string LinkWrittenAsFile(const std::string& name);

// Whether a link entry's target may be made as a link: relative, and
// climbing out of no folder, so that it stays inside the output folder
// however links made from the archive lead into one another.
bool LinkStaysInside(const std::string& target);

}  // namespace recover

#include "cli/ArchiveListing.h"

#include <utility>

namespace cli {
namespace {

std::u16string FieldText(const char16_t* field, std::size_t capacity) {
  std::size_t length = 0;
  while (length < capacity && field[length] != 0) {
    ++length;
  }
  return std::u16string(field, length);
}

ListedEntry FromNotice(const ZipEntryNotice& notice) {
  ListedEntry entry;
  entry.name = notice.strFileName;
  entry.compressedSize = notice.nCompressedSize;
  entry.uncompressedSize = notice.nUncompressedSize;
  return entry;
}

ListedEntry FromRecord(const RecoveredEntry& record) {
  ListedEntry entry;
  entry.name = FieldText(record.szFileName, kFileNameChars);
  entry.compressedSize = record.dwCompressedSize;
  entry.uncompressedSize = record.dwUncompressedSize;
  entry.dateTime = FieldText(record.szDateTime, kDateTimeChars);
  entry.dataOffset = record.ullDataOffset;
  return entry;
}

}  // namespace

ArchiveListing ListArchive(const platform::PathString& path, ScanMode mode,
                           const ProgressCallback& progress) {
  ArchiveListing listing;
  ScanRequest request;
  // Entries are reported only after the search, which has counted the
  // candidates: at most one row each.
  request.blockCandidates = [&](std::size_t candidates) { listing.entries.reserve(candidates); };
  request.blockEntry = [&](const ZipEntryNotice& notice) {
    listing.entries.push_back(FromNotice(notice));
  };
  request.blockProgress = progress;
  // Each record becomes a row as it is found: the rows are a small fraction
  // of the records' size, so a large archive never holds all its records.
  request.entryFound = [&](const RecoveredEntry& record) {
    listing.entries.push_back(FromRecord(record));
  };
  const ScanOutcome outcome = RunScan(path, mode, request);
  listing.ok = outcome.ok;
  listing.error = outcome.error;
  if (!listing.ok && mode == ScanMode::kAdvanced) listing.entries.clear();
  return listing;
}

}  // namespace cli

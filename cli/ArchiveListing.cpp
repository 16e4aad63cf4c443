#include "cli/ArchiveListing.h"

#include <utility>

namespace cli {
namespace {

ListedEntry FromNotice(const ZipEntryNotice& notice) {
  ListedEntry entry;
  entry.name = notice.strFileName;
  entry.compressedSize = notice.nCompressedSize;
  entry.uncompressedSize = notice.nUncompressedSize;
  return entry;
}

ListedEntry FromRecord(RecoveredEntry&& record) {
  ListedEntry entry;
  entry.name = std::move(record.szFileName);
  entry.compressedSize = record.dwCompressedSize;
  entry.uncompressedSize = record.dwUncompressedSize;
  entry.dosDate = record.wDosDate;
  entry.dosTime = record.wDosTime;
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
  // Each record becomes a row as it is found, so a large archive never holds
  // its records and its rows at once.
  request.entryFound = [&](RecoveredEntry&& record) {
    listing.entries.push_back(FromRecord(std::move(record)));
  };
  request.entryRoom = [&](std::size_t rows) { listing.entries.reserve(rows); };
  const ScanOutcome outcome = RunScan(path, mode, request);
  listing.ok = outcome.ok;
  listing.error = outcome.error;
  if (!listing.ok && mode == ScanMode::kAdvanced) listing.entries.clear();
  return listing;
}

}  // namespace cli

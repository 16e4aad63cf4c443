#include "cli/ArchiveListing.h"

#include <exception>
#include <utility>

#include "cli/ScanReceiver.h"
#include "scan/SignatureScan.h"
#include "scan/Zip.h"
#include "scan/ZipMessages.h"

namespace cli {
namespace {

constexpr char kUnexplainedFailure[] = "the scan failed";

std::u16string FieldText(const char16_t* field, std::size_t capacity) {
  std::size_t length = 0;
  while (length < capacity && field[length] != 0) {
    ++length;
  }
  return std::u16string(field, length);
}

void RunBlockScan(const platform::PathString& path, const ProgressCallback& progress,
                  ArchiveListing& listing) {
  Zip zip;
  ScanReceiver receiver([&](std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
    if (message == WM_ZIP_ENTRY_FOUND) {
      // Entries are reported only after the search, which has counted the
      // candidates: at most one row each.
      if (listing.entries.empty()) listing.entries.reserve(zip.m_arrHeaderOffsets.size());
      const auto* notice = reinterpret_cast<const ZipEntryNotice*>(wParam);
      ListedEntry entry;
      entry.name = notice->strFileName;
      entry.compressedSize = notice->nCompressedSize;
      entry.uncompressedSize = notice->nUncompressedSize;
      listing.entries.push_back(std::move(entry));
    } else if (message == WM_ZIP_PROGRESS) {
      const auto position = static_cast<std::intptr_t>(wParam);
      if (position > 0 && progress) {
        progress(static_cast<int>(position));
      }
    } else {
      return std::intptr_t{0};
    }
    return std::intptr_t{1};
  });
  zip.m_hWndNotify = receiver.Target();
  listing.ok = zip.ScanFile(path) != 0;
  if (!listing.ok) {
    listing.error = zip.LastError().empty() ? kUnexplainedFailure : zip.LastError();
  }
}

void RunSignatureScan(const platform::PathString& path, ArchiveListing& listing) {
  // Each record becomes a row as it is found: the rows are a small fraction
  // of the records' size, so a large archive never holds all its records.
  std::vector<RecoveredEntry> unused;
  SignatureScanOptions options;
  options.error = &listing.error;
  options.entryFound = [&](const RecoveredEntry& record) {
    ListedEntry entry;
    entry.name = FieldText(record.szFileName, kFileNameChars);
    entry.compressedSize = record.dwCompressedSize;
    entry.uncompressedSize = record.dwUncompressedSize;
    entry.dateTime = FieldText(record.szDateTime, kDateTimeChars);
    entry.dataOffset = record.ullDataOffset;
    listing.entries.push_back(std::move(entry));
  };
  listing.ok = FindLocalHeaders(path, unused, options);
  if (!listing.ok) {
    listing.entries.clear();
    if (listing.error.empty()) {
      listing.error = kUnexplainedFailure;
    }
  }
}

}  // namespace

ArchiveListing ListArchive(const platform::PathString& path, ScanMode mode,
                           const ProgressCallback& progress) {
  ArchiveListing listing;
  try {
    if (mode == ScanMode::kStandard) {
      RunBlockScan(path, progress, listing);
    } else {
      RunSignatureScan(path, listing);
    }
  } catch (const std::exception& error) {
    listing.ok = false;
    listing.error = error.what();
  }
  return listing;
}

}  // namespace cli

#pragma once
// One entry found by the signature scan: a fixed-size record with no
// pointers, copied as a whole value. Fill it only after zeroing it
// (ZeroRecoveredEntry), so that fields a scan leaves alone stay zero.

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t kDateTimeChars = 60;    // including the terminating zero
constexpr std::size_t kFileNameChars = 1024;  // including the terminating zero

struct RecoveredEntry {
  char16_t szDateTime[kDateTimeChars];
  std::uint32_t dwCompressedSize;
  std::uint32_t dwUncompressedSize;
  char16_t szFileName[kFileNameChars];
  std::uint64_t ullDataOffset;
};

void ZeroRecoveredEntry(RecoveredEntry& entry);

// Display text of a ZIP (MS-DOS) date and time, e.g.
// "Monday, March 05, 2012 02:15:30 PM " (trailing blank included).
std::u16string FormatDosDateTime(std::uint16_t dosDate, std::uint16_t dosTime);

#pragma once
// One entry found by the signature scan. A record costs what its name holds:
// the date and time stay as the two 16-bit fields of the local header and
// become text only when shown, so a file full of headers does not turn into
// a few kilobytes per header.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

// Names are cut to this many code units, as when each record held its name in
// a fixed field of 1,024 code units including the terminating zero.
constexpr std::size_t kLongestFileName = 1023;

struct RecoveredEntry {
  // The MS-DOS date and time of the local header; DateTimeText shows them.
  std::uint16_t wDosDate = 0;
  std::uint16_t wDosTime = 0;
  std::uint32_t dwCompressedSize = 0;
  std::uint32_t dwUncompressedSize = 0;
  // Each name byte widened to the code unit of the same value, "/" turned
  // into "\", at most kLongestFileName units, no zero unit.
  std::u16string szFileName;
  std::uint64_t ullDataOffset = 0;
};

// Display text of a ZIP (MS-DOS) date and time, e.g.
// "Monday, March 05, 2012 02:15:30 PM " (trailing blank included).
std::u16string FormatDosDateTime(std::uint16_t dosDate, std::uint16_t dosTime);

// The texts of the dates and times of a listing. Archives repeat a handful of
// timestamps over thousands of entries, and each text costs a round trip
// through the C library's time zone code; a file whose headers hold ever new
// timestamps keeps the cache from growing without bound.
class DateTimeTexts {
 public:
  // Valid until the next call.
  const std::u16string& Of(std::uint16_t dosDate, std::uint16_t dosTime);
  const std::u16string& Of(const RecoveredEntry& entry) {
    return Of(entry.wDosDate, entry.wDosTime);
  }

 private:
  std::unordered_map<std::uint32_t, std::u16string> texts_;
};

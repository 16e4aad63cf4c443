#include "scan/RecoveredEntry.h"

#include "platform/DateTimeText.h"
#include "zip/DosDateTime.h"

// A date or time that names no real moment (month 0 or above 12, day 0 or
// beyond the month, hour above 23, minute above 59, seconds field above 29)
// yields the empty text: damaged headers are common in the archives this tool
// reads, and a made-up date would look like a real one.
std::u16string FormatDosDateTime(std::uint16_t dosDate, std::uint16_t dosTime) {
  if (!zipformat::NamesARealMoment(zipformat::DecodeDosDateTime(dosDate, dosTime)))
    return std::u16string();
  return platform::LocalDosDateTimeText(dosDate, dosTime);
}

const std::u16string& DateTimeTexts::Of(std::uint16_t dosDate, std::uint16_t dosTime) {
  constexpr std::size_t kMostTexts = 4096;
  const std::uint32_t key = (static_cast<std::uint32_t>(dosDate) << 16) | dosTime;
  auto found = texts_.find(key);
  if (found == texts_.end()) {
    if (texts_.size() >= kMostTexts) texts_.clear();
    found = texts_.emplace(key, FormatDosDateTime(dosDate, dosTime)).first;
  }
  return found->second;
}

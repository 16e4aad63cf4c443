#include "scan/RecoveredEntry.h"

#include "platform/DateTimeText.h"

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

// The checks Windows makes before it turns an MS-DOS date and time into a
// file time.
bool IsValidDosDateTime(std::uint16_t dosDate, std::uint16_t dosTime) {
  const int year = 1980 + (dosDate >> 9);
  const int month = (dosDate >> 5) & 0x0F;
  const int day = dosDate & 0x1F;
  const int hour = dosTime >> 11;
  const int minute = (dosTime >> 5) & 0x3F;
  const int halfSeconds = dosTime & 0x1F;
  if (month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  return hour <= 23 && minute <= 59 && halfSeconds <= 29;
}

}  // namespace

// A date or time that names no real moment (month 0 or above 12, day 0 or
// beyond the month, hour above 23, minute above 59, seconds field above 29)
// yields the empty text: damaged headers are common in the archives this tool
// reads, and a made-up date would look like a real one.
std::u16string FormatDosDateTime(std::uint16_t dosDate, std::uint16_t dosTime) {
  if (!IsValidDosDateTime(dosDate, dosTime)) return std::u16string();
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

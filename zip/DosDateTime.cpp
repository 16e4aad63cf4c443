#include "zip/DosDateTime.h"

namespace zipformat {
namespace {

constexpr int kDosEpochYear = 1980;
constexpr int kYearShift = 9;
constexpr int kMonthShift = 5;
constexpr int kMonthMask = 0x0F;
constexpr int kDayMask = 0x1F;
constexpr int kHourShift = 11;
constexpr int kMinuteShift = 5;
constexpr int kMinuteMask = 0x3F;
constexpr int kHalfSecondsMask = 0x1F;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

}  // namespace

DosDateTime DecodeDosDateTime(std::uint16_t dosDate, std::uint16_t dosTime) {
  DosDateTime t;
  t.year = kDosEpochYear + (dosDate >> kYearShift);
  t.month = (dosDate >> kMonthShift) & kMonthMask;
  t.day = dosDate & kDayMask;
  t.hour = dosTime >> kHourShift;
  t.minute = (dosTime >> kMinuteShift) & kMinuteMask;
  t.second = (dosTime & kHalfSecondsMask) * 2;
  return t;
}

bool NamesARealMoment(const DosDateTime& t) {
  if (t.month < 1 || t.month > 12) return false;
  if (t.day < 1 || t.day > DaysInMonth(t.year, t.month)) return false;
  return t.hour <= 23 && t.minute <= 59 && t.second <= 58;
}

}  // namespace zipformat

// The date-time text of an entry, alone and through the texts of a listing.

#include <gtest/gtest.h>

#include "scan/RecoveredEntry.h"

namespace {

// Packs a DOS date: years since 1980 in the top seven bits, month in the next four, day in the low
// five. Date(2012, 3, 5) gives (32 << 9) | (3 << 5) | 5 = 16485.
std::uint16_t Date(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Packs a DOS time: hour in the top five bits, minute in the next six, and halved seconds in the
// low five, so Time(14, 15, 15) stands for 14:15:30.
std::uint16_t Time(int hour, int minute, int halfSeconds) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | halfSeconds);
}

TEST(FormatDosDateTime, ShowsLocalWallClockTimeWithATrailingBlank) {
  struct Case {
    std::uint16_t date;
    std::uint16_t time;
    const char16_t* text;
  };
  // The seconds shown are twice the field. Hours use a 12-hour clock, with 12 shown for both
  // midnight and noon.
  const Case cases[] = {
      {Date(1980, 1, 1), Time(0, 0, 0), u"Tuesday, January 01, 1980 12:00:00 AM "},
      {Date(2012, 3, 5), Time(14, 15, 15), u"Monday, March 05, 2012 02:15:30 PM "},
      {Date(2012, 3, 5), Time(12, 0, 0), u"Monday, March 05, 2012 12:00:00 PM "},
      {Date(1999, 12, 31), Time(23, 59, 29), u"Friday, December 31, 1999 11:59:58 PM "},
      {Date(2000, 2, 29), Time(9, 5, 1), u"Tuesday, February 29, 2000 09:05:02 AM "},
      {Date(2107, 12, 31), Time(1, 2, 3), u"Saturday, December 31, 2107 01:02:06 AM "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDosDateTime(c.date, c.time), c.text);
  }
}

TEST(FormatDosDateTime, FieldsThatNameNoMomentGiveEmptyText) {
  struct Case {
    const char* what;
    std::uint16_t date;
    std::uint16_t time;
  };
  // Every out-of-range value still fits its bit field, such as hour 24 in five bits or month 13 in
  // four, so it reaches the formatter unaltered while the other fields stay valid.
  const Case cases[] = {
      {"month 0", Date(2001, 0, 10), Time(1, 1, 1)},
      {"month 13", Date(2001, 13, 10), Time(1, 1, 1)},
      {"day 0", Date(2001, 5, 0), Time(1, 1, 1)},
      {"31 April", Date(2001, 4, 31), Time(1, 1, 1)},
      {"29 February of a common year", Date(2001, 2, 29), Time(1, 1, 1)},
      {"29 February 2100", Date(2100, 2, 29), Time(1, 1, 1)},
      {"hour 24", Date(2001, 5, 5), Time(24, 0, 0)},
      {"minute 60", Date(2001, 5, 5), Time(10, 60, 0)},
      {"seconds field 30", Date(2001, 5, 5), Time(10, 10, 30)},
      {"all zero", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDosDateTime(c.date, c.time), u"") << c.what;
  }
}

// More distinct timestamps than the texts keep at once: every text still
// belongs to its own date and time, also after the cache starts over.
TEST(DateTimeTexts, EveryTextIsThatOfItsOwnDateAndTime) {
  DateTimeTexts texts;
  // The second round asks for the same 5000 pairs again, so it checks cached texts as well as
  // freshly made ones.
  for (int round = 0; round < 2; ++round) {
    for (int day = 0; day < 5000; ++day) {
      // The year steps every 336 days (12 months of 28 days), so every date is valid. For example,
      // day 400 gives year 1991, month 1 + 14 % 12 = 3, and day 1 + 8 = 9.
      const std::uint16_t date = Date(1990 + day / 336, 1 + day / 28 % 12, 1 + day % 28);
      // Hours, minutes and half-seconds each cycle within their valid ranges.
      const std::uint16_t time = Time(day % 24, day % 60, day % 30);
      ASSERT_EQ(texts.Of(date, time), FormatDosDateTime(date, time)) << round << " " << day;
    }
  }
}

}  // namespace

#include <locale.h>
#include <time.h>

#include "platform/DateTimeText.h"

namespace platform {

namespace {

// strftime in the C locale whatever locale the process runs in, so weekday
// and month names are English and the marker is AM or PM, as on Windows.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

std::u16string LocalDosDateTimeText(std::uint16_t dosDate, std::uint16_t dosTime) {
  struct tm wallClock {};
  wallClock.tm_year = 1980 + (dosDate >> 9) - 1900;
  wallClock.tm_mon = ((dosDate >> 5) & 0x0F) - 1;
  wallClock.tm_mday = dosDate & 0x1F;
  wallClock.tm_hour = dosTime >> 11;
  wallClock.tm_min = (dosTime >> 5) & 0x3F;
  wallClock.tm_sec = (dosTime & 0x1F) * 2;
  wallClock.tm_isdst = -1;
  const time_t calendar = mktime(&wallClock);
  struct tm local {};
  if (localtime_r(&calendar, &local) == nullptr) return std::u16string();
  const locale_t locale = CLocale();
  if (locale == static_cast<locale_t>(0)) return std::u16string();
  char text[128];
  const std::size_t length =
      strftime_l(text, sizeof text, "%A, %B %d, %Y %I:%M:%S %p ", &local, locale);
  if (length == 0) return std::u16string();
  return std::u16string(text, text + length);
}

}  // namespace platform

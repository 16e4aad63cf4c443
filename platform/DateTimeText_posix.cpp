#include <locale.h>
#include <time.h>

#include "platform/DateTimeText.h"
#include "platform/DosTime.h"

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
  const time_t calendar = LocalTimeFromDos(dosDate, dosTime);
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

#include "platform/DosTime.h"

namespace platform {

std::time_t LocalTimeFromDos(std::uint16_t dosDate, std::uint16_t dosTime) {
  // The time zone's rules are looked up again by every conversion (a system
  // call each on some systems), and an archive's entries mostly share a few
  // times: the last one converted is kept.
  struct Last {
    bool known = false;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    std::time_t converted = 0;
  };
  thread_local Last last;
  if (last.known && last.date == dosDate && last.time == dosTime) return last.converted;
  std::tm wallClock{};
  wallClock.tm_year = 1980 + (dosDate >> 9) - 1900;
  wallClock.tm_mon = ((dosDate >> 5) & 0x0F) - 1;
  wallClock.tm_mday = dosDate & 0x1F;
  wallClock.tm_hour = dosTime >> 11;
  wallClock.tm_min = (dosTime >> 5) & 0x3F;
  wallClock.tm_sec = (dosTime & 0x1F) * 2;
  wallClock.tm_isdst = -1;
  last = {true, dosDate, dosTime, std::mktime(&wallClock)};
  return last.converted;
}

}  // namespace platform

#include "platform/DosTime.h"

namespace platform {

std::time_t LocalTimeFromDos(std::uint16_t dosDate, std::uint16_t dosTime) {
  std::tm wallClock{};
  wallClock.tm_year = 1980 + (dosDate >> 9) - 1900;
  wallClock.tm_mon = ((dosDate >> 5) & 0x0F) - 1;
  wallClock.tm_mday = dosDate & 0x1F;
  wallClock.tm_hour = dosTime >> 11;
  wallClock.tm_min = (dosTime >> 5) & 0x3F;
  wallClock.tm_sec = (dosTime & 0x1F) * 2;
  wallClock.tm_isdst = -1;
  return std::mktime(&wallClock);
}

}  // namespace platform

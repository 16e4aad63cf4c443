#pragma once
// An MS-DOS date and time, taken as local wall-clock time, as calendar time.

#include <cstdint>
#include <ctime>

namespace platform {

// mktime's answer, so (time_t)-1 when the C library cannot convert the time;
// a time that does not exist locally (a daylight-saving gap) is moved as the
// C library moves it.
std::time_t LocalTimeFromDos(std::uint16_t dosDate, std::uint16_t dosTime);

}  // namespace platform

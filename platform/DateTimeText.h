#pragma once
// The display text of an MS-DOS date and time taken as local wall-clock time,
// formatted as "%A, %B %d, %Y %I:%M:%S %p " in the C locale, e.g.
// "Monday, March 05, 2012 02:15:30 PM ". Both builds go through mktime and
// back through the 64-bit local-time conversion, so a time that does not
// exist locally (a daylight-saving gap) is shown as the C library moves it.

#include <cstdint>
#include <string>

namespace platform {

// The fields must already be valid (month 1-12, a day of that month, hour up
// to 23, minute up to 59, seconds field up to 29); empty text when the C
// library cannot convert or format the time.
std::u16string LocalDosDateTimeText(std::uint16_t dosDate, std::uint16_t dosTime);

}  // namespace platform

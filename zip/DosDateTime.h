#pragma once
// The MS-DOS date and time fields of a header: local wall-clock time to two
// seconds, years from 1980.

#include <cstdint>

namespace zipformat {

struct DosDateTime {
  int year = 1980;
  int month = 0;  // 1-12 in a valid field
  int day = 0;    // 1-31 in a valid field
  int hour = 0;
  int minute = 0;
  int second = 0;  // even
};

DosDateTime DecodeDosDateTime(std::uint16_t dosDate, std::uint16_t dosTime);

// The checks Windows makes before it turns an MS-DOS date and time into a
// file time: a real month and day of that month, hour, minute and second.
bool NamesARealMoment(const DosDateTime& t);

}  // namespace zipformat

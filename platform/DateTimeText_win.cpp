#include <windows.h>

#include <ctime>
#include <cwchar>

#include "platform/DateTimeText.h"

namespace platform {

std::u16string LocalDosDateTimeText(std::uint16_t dosDate, std::uint16_t dosTime) {
  FILETIME fileTime{};
  SYSTEMTIME parts{};
  if (!DosDateTimeToFileTime(dosDate, dosTime, &fileTime) ||
      !FileTimeToSystemTime(&fileTime, &parts)) {
    return std::u16string();
  }
  std::tm wallClock{};
  wallClock.tm_year = parts.wYear - 1900;
  wallClock.tm_mon = parts.wMonth - 1;
  wallClock.tm_mday = parts.wDay;
  wallClock.tm_hour = parts.wHour;
  wallClock.tm_min = parts.wMinute;
  wallClock.tm_sec = parts.wSecond;
  wallClock.tm_isdst = -1;
  __time64_t calendar = _mktime64(&wallClock);
  const std::tm* local = _localtime64(&calendar);
  if (local == nullptr) return std::u16string();
  wchar_t text[128];
  const std::size_t length = std::wcsftime(text, 128, L"%A, %B %d, %Y %I:%M:%S %p ", local);
  if (length == 0) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

}  // namespace platform

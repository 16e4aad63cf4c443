#include <windows.h>

#include "platform/Path.h"

namespace platform {

std::string PathToUtf8(const PathString& path) {
  if (path.empty()) return std::string();
  const int wideLength = static_cast<int>(path.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, path.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), wideLength, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace platform

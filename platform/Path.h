#pragma once
// A file-system path as the system spells it: UTF-16 on Windows, bytes
// (normally UTF-8) elsewhere.

#include <string>

namespace platform {

#ifdef _WIN32
using PathString = std::wstring;
#else
using PathString = std::string;
#endif

// The path as UTF-8 text, for messages meant for people.
std::string PathToUtf8(const PathString& path);

// The path's last component as UTF-8 text: what a report names a file by.
inline std::string BaseNameUtf8(const PathString& path) {
  const std::string text = PathToUtf8(path);
#ifdef _WIN32
  const std::size_t slash = text.find_last_of("/\\");
#else
  const std::size_t slash = text.rfind('/');
#endif
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

}  // namespace platform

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

}  // namespace platform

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

}  // namespace platform

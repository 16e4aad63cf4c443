#pragma once
// The system's own words for an error code, for messages meant for people.

#include <string>

namespace recover {

#ifdef _WIN32
std::string SystemReason(unsigned long code);  // a GetLastError() code
#else
std::string SystemReason(int code);  // an errno value
#endif

}  // namespace recover

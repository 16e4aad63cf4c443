#pragma once
// Text written for people to read takes the line ends of the system it is
// read on: Notepad before Windows 10 shows bare LF line ends as one line.

#include <string>

namespace platform {

// `text`, written with "\n", with the system's line ends ("\r\n" on Windows).
std::string SystemLineEnds(const std::string& text);

}  // namespace platform

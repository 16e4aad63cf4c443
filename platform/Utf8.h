#pragma once
// UTF-8 encoding shared by every layer that builds display text; it needs no
// system service, so there is one implementation for both builds.

#include <string>

namespace platform {

// Appends one code point (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace platform

#pragma once
// Text conversions for what the command line prints: every output is UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Path.h"
#include "platform/Utf8.h"

namespace cli {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// The same, appended to out.
void AppendUtf16AsUtf8(std::string& out, std::u16string_view text);

// A path as the user gave it, for display: UTF-16 on Windows, bytes elsewhere
// (bytes that are not UTF-8 become U+FFFD).
std::string PathToUtf8(const platform::PathString& path);

// Appends one code point (at most U+10FFFF) as UTF-8.
using platform::AppendUtf8;

// Decodes the UTF-8 code point at text[pos] and advances pos; a malformed
// sequence yields U+FFFD and advances by one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& pos);

// Number of code points, the display width used for aligning columns.
std::size_t CodePointCount(std::string_view utf8);

}  // namespace cli

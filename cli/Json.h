#pragma once
// The few JSON pieces the command line writes. Whatever the input, the text
// written is valid UTF-8.

#include <string>
#include <string_view>

#include "platform/Path.h"

namespace cli {

// A JSON string literal, quotes included, for UTF-8 text: quotes, backslashes
// and control characters (C0, DEL, C1) are escaped, other characters kept as
// UTF-8; a byte that is not part of valid UTF-8 becomes U+FFFD.
std::string JsonString(std::string_view utf8);
// The same, appended to out: a writer of many values reuses one buffer.
void AppendJsonString(std::string& out, std::string_view utf8);

// The same for a path, which maps back to the real one: on POSIX a byte that
// is not part of valid UTF-8 is written as the lone surrogate "\udc80" to
// "\udcff" (Python's "surrogateescape": os.fsencode gives the bytes back); on
// Windows a lone surrogate of the UTF-16 name is written as its own escape.
std::string JsonPath(const platform::PathString& path);

}  // namespace cli

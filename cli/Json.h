#pragma once
// The few JSON pieces the command line writes.

#include <string>
#include <string_view>

namespace cli {

// A JSON string literal, quotes included, for UTF-8 text: quotes, backslashes
// and control characters are escaped, everything else is kept as UTF-8.
std::string JsonString(std::string_view utf8);

}  // namespace cli

#include "cli/Json.h"

#include <cstdio>

#include "cli/Utf8.h"

namespace cli {
namespace {

void AppendUnitEscape(std::string& out, unsigned unit) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", unit & 0xFFFFu);
  out += escape;
}

void AppendCodePoint(std::string& out, char32_t c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
        AppendUnitEscape(out, static_cast<unsigned>(c));
      } else {
        AppendUtf8(out, c);
      }
  }
}

// Calls onValid(code point) for each valid UTF-8 sequence and onInvalid(byte)
// for each byte that is not part of one.
template <typename OnValid, typename OnInvalid>
void ForEachUtf8(std::string_view text, OnValid onValid, OnInvalid onInvalid) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = NextCodePoint(text, pos);
    // A real U+FFFD takes three bytes; one byte means the sequence was bad.
    if (c == 0xFFFD && pos - start == 1) {
      onInvalid(static_cast<unsigned char>(text[start]));
    } else {
      onValid(c);
    }
  }
}

}  // namespace

std::string JsonString(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  AppendJsonString(out, utf8);
  return out;
}

void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  ForEachUtf8(
      utf8, [&](char32_t c) { AppendCodePoint(out, c); },
      [&](unsigned char) { AppendUtf8(out, 0xFFFD); });
  out += '"';
}

std::string JsonPath(const platform::PathString& path) {
  std::string out;
  out.reserve(path.size() + 2);
  out += '"';
#ifdef _WIN32
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char32_t unit = static_cast<char16_t>(path[i]);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
      const char32_t second = static_cast<char16_t>(path[++i]);
      AppendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (second - 0xDC00));
    } else if (high || low) {
      AppendUnitEscape(out, static_cast<unsigned>(unit));
    } else {
      AppendCodePoint(out, unit);
    }
  }
#else
  ForEachUtf8(
      path, [&](char32_t c) { AppendCodePoint(out, c); },
      [&](unsigned char byte) { AppendUnitEscape(out, 0xDC00u + byte); });
#endif
  out += '"';
  return out;
}

}  // namespace cli

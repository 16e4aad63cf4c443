#include "recover/EntryName.h"

#include <cstdint>

#include "platform/Utf8.h"
#include "recover/Crc32.h"
#include "zip/ByteCursor.h"
#include "zip/ExtraField.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;
namespace {

// Code page 437, bytes 0x80 to 0xFF.
constexpr char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Parts are cut to this many bytes: NAME_MAX is 255 bytes on Linux, and 255
// UTF-16 units on Windows take at most 255 * 3 bytes, so bytes bound both.
constexpr std::size_t kMaxPartBytes = 240;
constexpr std::size_t kMaxExtensionBytes = 16;

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one
// (overlong forms, surrogates and values above U+10FFFF are refused).
std::size_t Utf8SequenceLength(const std::string& s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = byte(i);
  std::size_t length;
  char32_t c;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF)) {
    return 0;
  }
  return length;
}

bool IsDeviceName(const std::string& part) {
  // Windows reserves these with any extension, in any letter case.
  std::string stem = part.substr(0, part.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (stem == device) return true;
  }
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         stem[3] >= '0' && stem[3] <= '9';
}

// Cuts text to at most limit bytes without splitting a UTF-8 sequence.
std::string CutUtf8(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string SafePart(const std::string& part) {
  std::string out;
  for (char ch : part) {
    const auto c = static_cast<std::uint8_t>(ch);
    const bool forbidden = c < 0x20 || c == 0x7F || ch == '<' || ch == '>' || ch == ':' ||
                           ch == '"' || ch == '|' || ch == '?' || ch == '*';
    out += forbidden ? '_' : ch;
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  if (out.empty()) return out;
  if (IsDeviceName(out)) out = "_" + out;
  if (out.size() > kMaxPartBytes) {
    const std::size_t dot = out.rfind('.');
    std::string extension;
    if (dot != std::string::npos && out.size() - dot <= kMaxExtensionBytes)
      extension = out.substr(dot);
    out = CutUtf8(out, kMaxPartBytes - extension.size()) + extension;
  }
  return out;
}

bool IsDrivePrefix(const std::string& part) {
  return part.size() == 2 && part[1] == ':' &&
         ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

}  // namespace

std::string DecodeEntryName(const std::string& rawName, bool utf8Flag) {
  std::string out;
  for (std::size_t i = 0; i < rawName.size();) {
    const auto byte = static_cast<std::uint8_t>(rawName[i]);
    if (!utf8Flag) {
      platform::AppendUtf8(out, byte < 0x80 ? char32_t{byte} : kCp437High[byte - 0x80]);
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(rawName, i);
    if (length == 0) {
      platform::AppendUtf8(out, 0xFFFD);
      ++i;
    } else {
      out.append(rawName, i, length);
      i += length;
    }
  }
  return out;
}

namespace {

// Calls visit(id, whole block) for each well-formed block of an extra field.
template <typename Visit>
void ForEachExtraBlock(const std::string& extra, Visit visit) {
  ExtraBlocks blocks(extra);
  ExtraBlock block;
  while (blocks.Next(block)) visit(block.id, extra.substr(block.start, block.end - block.start));
}

}  // namespace

std::string DecodeEntryName(const std::string& rawName, bool utf8Flag, const std::string& extra) {
  std::string unicode;
  bool found = false;
  ForEachExtraBlock(extra, [&](std::uint16_t id, const std::string& block) {
    if (found || id != kUnicodePathExtraId || block.size() < kUnicodePathFixedSize ||
        block[kUnicodePathVersionOffset] != kUnicodePathVersion) {
      return;
    }
    ByteCursor cursor(reinterpret_cast<const std::uint8_t*>(block.data()) + kUnicodePathCrcOffset,
                      sizeof(std::uint32_t));
    const std::uint32_t nameCrc = cursor.U32();
    const std::uint32_t actual = Crc32(0, rawName.data(), rawName.size());
    if (nameCrc != actual) return;
    unicode = DecodeEntryName(block.substr(kUnicodePathFixedSize), true);
    found = true;
  });
  return found ? unicode : DecodeEntryName(rawName, utf8Flag);
}

std::string CentralCopyBlocks(const std::string& extra) {
  std::string blocks;
  ForEachExtraBlock(extra, [&](std::uint16_t id, const std::string& block) {
    if (id == kUnicodePathExtraId || id == kAesExtraId) blocks += block;
  });
  return blocks;
}

std::vector<std::string> SafeRelativePath(const std::string& utf8Name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  bool first = true;
  while (start <= utf8Name.size()) {
    std::size_t end = utf8Name.find_first_of("/\\", start);
    if (end == std::string::npos) end = utf8Name.size();
    const std::string part = utf8Name.substr(start, end - start);
    start = end + 1;
    if (first && IsDrivePrefix(part)) {
      first = false;
      continue;
    }
    first = false;
    if (part.empty() || part == "." || part == "..") continue;
    std::string safe = SafePart(part);
    if (!safe.empty()) parts.push_back(std::move(safe));
  }
  return parts;
}

std::string EscapeControls(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<std::uint8_t>(text[i + 1]) : 0;
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      out += "\\u00";
      out += kHex[next >> 4];
      out += kHex[next & 0xF];
      ++i;
    } else if (c == '\\' && (next == 'x' || next == 'u' || next == '\\')) {
      out += "\\\\";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string NumberedName(const std::string& name, unsigned n) {
  if (n < 2) return name;
  const std::size_t dot = name.rfind('.');
  const std::string suffix = " (" + std::to_string(n) + ")";
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace recover

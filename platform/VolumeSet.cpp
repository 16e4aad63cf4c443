#include "platform/VolumeSet.h"

#include <algorithm>
#include <set>
#include <string>

#include "platform/SystemFile.h"

namespace platform {
namespace {

using Char = PathString::value_type;

// Past the highest part found, this many numbers are tried before the
// numbering is taken to have ended: a few lost parts in a row are still
// seen as gaps, not as the end of the set.
constexpr unsigned kMissingPartsTried = 16;
// Info-ZIP and WinZip number split parts with at least two digits, byte
// splitters with at least three.
constexpr std::size_t kSplitDigits = 2;
constexpr std::size_t kNumberedDigits = 3;

Char Lower(Char c) { return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + ('a' - 'A')) : c; }

bool EndsWithNoCase(const PathString& text, const char* suffix, std::size_t suffixLength) {
  if (text.size() < suffixLength) return false;
  const std::size_t from = text.size() - suffixLength;
  for (std::size_t i = 0; i < suffixLength; ++i) {
    if (Lower(text[from + i]) != static_cast<Char>(suffix[i])) return false;
  }
  return true;
}

bool IsDigit(Char c) { return c >= '0' && c <= '9'; }

// The number of digits the path ends with.
std::size_t TrailingDigits(const PathString& path) {
  std::size_t n = 0;
  while (n < path.size() && IsDigit(path[path.size() - 1 - n])) ++n;
  return n;
}

PathString Numbered(const PathString& stem, unsigned number, std::size_t digits) {
  std::string text = std::to_string(number);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  PathString path = stem;
  for (char c : text) path.push_back(static_cast<Char>(c));
  return path;
}

// The highest number n in [1, ...) for which stem+n exists, trying
// kMissingPartsTried numbers past each one found; at least `atLeast`.
unsigned HighestPart(const PathString& stem, std::size_t digits, unsigned atLeast,
                     const std::function<bool(const PathString&)>& exists) {
  unsigned highest = 0;
  for (unsigned n = 1; n <= highest + kMissingPartsTried || n <= atLeast; ++n) {
    if (exists(Numbered(stem, n, digits))) highest = n;
  }
  return std::max(highest, atLeast);
}

unsigned NumberAtEnd(const PathString& path, std::size_t digits) {
  unsigned n = 0;
  for (std::size_t i = path.size() - digits; i < path.size(); ++i) {
    if (n > 100000) return 0;
    n = n * 10 + static_cast<unsigned>(path[i] - '0');
  }
  return n;
}

// stem is the path up to and including the "z" of ".zip" or ".zNN".
VolumeSet SplitSet(const PathString& stem, unsigned chosen,
                   const std::function<bool(const PathString&)>& exists) {
  VolumeSet set;
  const unsigned last = HighestPart(stem, kSplitDigits, chosen, exists);
  PathString zip = stem;
  const bool upper = !stem.empty() && stem.back() == 'Z';
  zip.push_back(upper ? 'I' : 'i');
  zip.push_back(upper ? 'P' : 'p');
  set.name = zip;
  if (last == 0) {
    set.parts.push_back(zip);
    return set;
  }
  set.kind = VolumeKind::kSplit;
  for (unsigned n = 1; n <= last; ++n) set.parts.push_back(Numbered(stem, n, kSplitDigits));
  set.parts.push_back(zip);
  return set;
}

}  // namespace

VolumeSet FindVolumeSet(const PathString& path,
                        const std::function<bool(const PathString&)>& exists) {
  const std::size_t digits = TrailingDigits(path);
  // NAME.zip.001
  if (digits >= kNumberedDigits && digits < path.size() && path[path.size() - digits - 1] == '.' &&
      EndsWithNoCase(path.substr(0, path.size() - digits - 1), ".zip", 4)) {
    const unsigned chosen = NumberAtEnd(path, digits);
    const PathString stem = path.substr(0, path.size() - digits);
    VolumeSet set;
    set.kind = VolumeKind::kNumbered;
    set.name = path.substr(0, path.size() - digits - 1);
    const unsigned last = HighestPart(stem, digits, chosen, exists);
    for (unsigned n = 1; n <= last; ++n) set.parts.push_back(Numbered(stem, n, digits));
    return set;
  }
  // NAME.z01
  if (digits >= kSplitDigits && path.size() > digits + 2 &&
      Lower(path[path.size() - digits - 1]) == 'z' && path[path.size() - digits - 2] == '.') {
    const unsigned chosen = NumberAtEnd(path, digits);
    if (chosen > 0) return SplitSet(path.substr(0, path.size() - digits), chosen, exists);
  }
  // NAME.zip, with or without parts beside it
  if (EndsWithNoCase(path, ".zip", 4)) {
    VolumeSet set = SplitSet(path.substr(0, path.size() - 2), 0, exists);
    set.parts.back() = path;
    set.name = path;
    return set;
  }
  VolumeSet set;
  set.parts.push_back(path);
  set.name = path;
  return set;
}

VolumeSet FindVolumeSet(const PathString& path) {
  return FindVolumeSet(path, [](const PathString& part) { return PathNamesSomething(part); });
}

std::vector<PathString> OnePathPerSet(const std::vector<PathString>& paths) {
  std::vector<PathString> kept;
  std::set<PathString> sets;
  for (const PathString& path : paths) {
    if (sets.insert(FindVolumeSet(path).name).second) kept.push_back(path);
  }
  return kept;
}

}  // namespace platform

#include <windows.h>

#include "platform/Path.h"

namespace platform {

std::string PathToUtf8(const PathString& path) {
  if (path.empty()) return std::string();
  const int wideLength = static_cast<int>(path.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, path.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), wideLength, text.data(), length, nullptr, nullptr);
  return text;
}

PathString BaseName(const PathString& path) {
  const std::size_t slash = path.find_last_of(L"/\\");
  return slash == PathString::npos ? path : path.substr(slash + 1);
}

PathString FolderOf(const PathString& path) {
  const std::size_t slash = path.find_last_of(L"/\\");
  if (slash == PathString::npos) return L".";
  // "C:" alone would name the drive's current folder, not its root.
  const bool driveRoot = slash == 2 && path[1] == L':';
  return slash == 0 || driveRoot ? path.substr(0, slash + 1) : path.substr(0, slash);
}

PathString JoinPath(const PathString& folder, const PathString& name) {
  if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') return folder + name;
  return folder + L"\\" + name;
}

}  // namespace platform

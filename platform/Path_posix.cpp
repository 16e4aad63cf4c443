#include "platform/Path.h"

namespace platform {

std::string PathToUtf8(const PathString& path) { return path; }

PathString BaseName(const PathString& path) {
  const std::size_t slash = path.rfind('/');
  return slash == PathString::npos ? path : path.substr(slash + 1);
}

PathString FolderOf(const PathString& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == PathString::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

PathString JoinPath(const PathString& folder, const PathString& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace platform

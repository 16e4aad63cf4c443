#include "pages/FolderSearch.h"

#include <memory>

#include "pages/FoldedPaths.h"
#include "platform/Path.h"
#include "platform/VolumeSet.h"
#include "platform/win/WinServices.h"

namespace {

// One folder whose listing is under way.
struct OpenFolder {
  std::wstring path;
  platform::FileFinder finder;
  bool hasEntry = false;
};

}  // namespace

bool HasExtension(const std::wstring& name, const std::wstring& extension) {
  const std::size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos) return false;
  return FoldAsciiCase(name.substr(dot + 1)) == FoldAsciiCase(extension);
}

bool IsFirstVolume(const std::wstring& path, const std::wstring& name,
                   const std::wstring& extension) {
  const std::size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos || !HasExtension(name.substr(0, dot), extension)) return false;
  const platform::VolumeSet set = platform::FindVolumeSet(path);
  if (set.kind != platform::VolumeKind::kNumbered || platform::PathExists(set.name)) return false;
  for (const std::wstring& part : set.parts) {
    if (platform::PathExists(part)) return part == path;
  }
  return false;
}

int FolderSearch::Search(const std::wstring& folder, const std::wstring& extension,
                         std::vector<std::wstring>& found, int& foundCount) {
  std::vector<std::unique_ptr<OpenFolder>> open;
  // A folder that cannot even be opened is a folder with nothing in it.
  auto enter = [&](const std::wstring& path) {
    if (!m_keepGoing()) return;
    try {
      auto next = std::make_unique<OpenFolder>();
      next->path = path;
      next->hasEntry = next->finder.FindFirst(platform::JoinPath(path, L"*.*"));
      open.push_back(std::move(next));
    } catch (...) {
    }
  };

  enter(folder);
  while (!open.empty()) {
    OpenFolder& current = *open.back();
    try {
      if (!current.hasEntry || !m_keepGoing()) {
        open.pop_back();
        continue;
      }
      const platform::FoundEntry entry = current.finder.Current();
      current.hasEntry = current.finder.FindNext();
      if (entry.IsDirectory()) {
        // A link may lead back to a folder above it: never entered.
        if (!entry.IsDots() && !entry.IsLink()) enter(platform::JoinPath(current.path, entry.name));
      } else {
        const std::wstring path = platform::JoinPath(current.path, entry.name);
        if (HasExtension(entry.name, extension) || IsFirstVolume(path, entry.name, extension)) {
          found.push_back(path);
          ++foundCount;
        }
      }
    } catch (...) {
      // What fails while a folder is listed ends that folder alone; the
      // folder above goes on with its next entry.
      open.pop_back();
    }
  }
  return foundCount;
}

#include "recover/FolderTree.h"

#include <algorithm>

#include "recover/EntryName.h"
#include "recover/WriteError.h"

namespace recover {
namespace {

using Child = FolderHandle::Child;

std::string KeyOf(const std::vector<std::string>& parts) {
  std::string key;
  for (const std::string& part : parts) key += part + '/';
  return key;
}

// Makes the folder name in parent and opens it: false when the name is
// taken, or was taken over by something else as soon as made.
bool MakeAndOpen(const FolderHandle& parent, const std::string& name, FolderHandle& folder) {
  return parent.MakeChild(name) && parent.OpenChild(name, folder) == Child::kOpened;
}

// Opens the folder base in parent, or the first of "base (2)"... that is a
// folder or can be made one; created tells whether it was made now.
std::string OpenOrMake(const FolderHandle& parent, const std::string& base, FolderHandle& folder,
                       bool& created) {
  for (unsigned n = 1;; ++n) {
    const std::string name = NumberedName(base, n);
    // A folder of the same name differing only in letter case, on systems
    // that do not tell them apart, is the same folder.
    const Child found = parent.OpenChild(name, folder);
    if (found == Child::kOpened) return name;
    if (found == Child::kMissing && MakeAndOpen(parent, name, folder)) {
      created = true;
      return name;
    }
  }
}

}  // namespace

FolderHandle MakeFreeFolder(const FolderHandle& parent, const std::string& base,
                            std::string* name) {
  for (unsigned n = 1;; ++n) {
    const std::string candidate = NumberedName(base, n);
    FolderHandle folder;
    if (!parent.Has(candidate) && MakeAndOpen(parent, candidate, folder)) {
      if (name) *name = candidate;
      return folder;
    }
  }
}

const FolderHandle& FolderTree::Resolve(const std::vector<std::string>& parts, std::size_t count) {
  // Every level is opened anew, so that a folder swapped for a link since
  // the last entry is seen as no folder of ours.
  chain_.clear();
  std::string key;
  for (std::size_t i = 0; i < count; ++i) {
    key += parts[i] + '/';
    const FolderHandle& parent = chain_.empty() ? root_ : chain_.back().folder;
    Level level;
    level.key = key;
    const auto known = made_.find(key);
    if (known != made_.end() && parent.OpenChild(known->second, level.folder) == Child::kOpened) {
      level.name = known->second;
    } else {
      bool created = false;
      level.name = OpenOrMake(parent, parts[i], level.folder, created);
      made_[key] = level.name;
      if (created) createdKeys_.push_back(key);
    }
    chain_.push_back(std::move(level));
  }
  return chain_.empty() ? root_ : chain_.back().folder;
}

void FolderTree::RemoveSince(std::size_t mark) {
  while (createdKeys_.size() > mark) {
    const std::string key = createdKeys_.back();
    createdKeys_.pop_back();
    const auto level =
        std::find_if(chain_.begin(), chain_.end(), [&](const Level& l) { return l.key == key; });
    if (level == chain_.end()) continue;
    const std::string name = level->name;
    // Closed first: Windows removes no folder that is held open.
    chain_.erase(level, chain_.end());
    const FolderHandle& parent = chain_.empty() ? root_ : chain_.back().folder;
    parent.RemoveEmptyFolder(name);
    if (!parent.Has(name)) made_.erase(key);
  }
}

bool FolderTree::StampFolder(const std::vector<std::string>& parts, std::int64_t unixTime,
                             bool hasMode, std::uint32_t mode) {
  if (parts.empty()) return false;
  try {
    Resolve(parts, parts.size() - 1);
  } catch (const PathError&) {
    return false;
  }
  const auto made = made_.find(KeyOf(parts));
  if (made == made_.end()) return false;
  const FolderHandle& parent = chain_.empty() ? root_ : chain_.back().folder;
  return parent.StampChildFolder(made->second, unixTime, hasMode, mode);
}

}  // namespace recover

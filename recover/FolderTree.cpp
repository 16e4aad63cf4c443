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
    // Made first: the folders are mostly new, and a name that is taken is
    // then opened. A folder of the same name differing only in letter case,
    // on systems that do not tell them apart, is the same folder.
    const bool made = parent.MakeChild(name);
    if (parent.OpenChild(name, folder) == Child::kOpened) {
      created = made;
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

FolderTree::FolderTree(FolderHandle root, std::size_t mostHeld)
    : root_(std::move(root)), mostHeld_(std::max<std::size_t>(mostHeld, 1)) {}

const FolderHandle& FolderTree::Resolve(const std::vector<std::string>& parts, std::size_t count) {
  // Folders are let go only here, before the walk, so that none the caller
  // was given is closed while it is in use.
  while (held_.size() >= mostHeld_ && !uses_.empty()) Drop(uses_.back());
  const FolderHandle* folder = &root_;
  std::string key;
  for (std::size_t i = 0; i < count; ++i) {
    key += parts[i];
    key += '/';
    const auto found = held_.find(key);
    if (found == held_.end()) {
      folder = &Open(key, *folder, parts[i]);
      continue;
    }
    uses_.splice(uses_.begin(), uses_, found->second.use);
    folder = &found->second.folder;
  }
  return *folder;
}

const FolderHandle& FolderTree::Open(const std::string& key, const FolderHandle& parent,
                                     const std::string& part) {
  Level level;
  const auto known = made_.find(key);
  if (known != made_.end() && parent.OpenChild(known->second, level.folder) == Child::kOpened) {
    level.name = known->second;
  } else {
    bool created = false;
    level.name = OpenOrMake(parent, part, level.folder, created);
    made_[key] = level.name;
    if (created) createdKeys_.push_back(key);
  }
  uses_.push_front(key);
  level.use = uses_.begin();
  return held_.emplace(key, std::move(level)).first->second.folder;
}

void FolderTree::Drop(const std::string& key) {
  const auto found = held_.find(key);
  if (found == held_.end()) return;
  uses_.erase(found->second.use);
  held_.erase(found);
}

void FolderTree::LetGo() {
  held_.clear();
  uses_.clear();
}

void FolderTree::RemoveSince(std::size_t mark) {
  while (createdKeys_.size() > mark) {
    const std::string key = createdKeys_.back();
    createdKeys_.pop_back();
    const auto level = held_.find(key);
    if (level == held_.end()) continue;
    const std::string name = level->second.name;
    // Closed first: Windows removes no folder that is held open.
    Drop(key);
    const std::string parentKey = key.substr(0, key.rfind('/', key.size() - 2) + 1);
    const auto parentLevel = held_.find(parentKey);
    if (!parentKey.empty() && parentLevel == held_.end()) continue;
    const FolderHandle& parent = parentKey.empty() ? root_ : parentLevel->second.folder;
    parent.RemoveEmptyFolder(name);
    if (!parent.Has(name)) made_.erase(key);
  }
}

bool FolderTree::StampFolder(const std::vector<std::string>& parts, std::int64_t unixTime,
                             bool hasMode, std::uint32_t mode) {
  if (parts.empty()) return false;
  const FolderHandle* parent = nullptr;
  try {
    parent = &Resolve(parts, parts.size() - 1);
  } catch (const PathError&) {
    return false;
  }
  const auto made = made_.find(KeyOf(parts));
  if (made == made_.end()) return false;
  return parent->StampChildFolder(made->second, unixTime, hasMode, mode);
}

}  // namespace recover

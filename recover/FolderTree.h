#pragma once
// The folders the recovery stage makes for entries, each opened from the
// handle of its parent, from a root folder the stage made itself.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "recover/FolderHandle.h"

namespace recover {

// Creates a new folder in parent named base, or "base (2)"... when taken,
// and opens it; name receives the name it took. Throws PathError when the
// system refuses.
FolderHandle MakeFreeFolder(const FolderHandle& parent, const std::string& base,
                            std::string* name = nullptr);

// Maps the safe folder parts of entry names to the folders made for them, so
// that every entry of one folder lands in the same place; a part whose name
// is taken by a file or a link gets a numbered name.
//
// Folders stay open once opened, up to mostHeld of them
// (the least recently used closed first): an entry then costs no system call
// for its folders, and what is written through a held handle lands in the
// folder made, never through a link that another program put in its place.
class FolderTree {
 public:
  explicit FolderTree(FolderHandle root, std::size_t mostHeld = FolderHandle::MostHeld());

  // Opens the folder of parts[0..count), making what is missing, each level
  // from the handle of the one above; the returned folder stays open until
  // the next Resolve, RemoveSince or LetGo, which it must not outlive.
  // Throws PathError when the file system refuses a folder; those made
  // before it stay until RemoveSince.
  const FolderHandle& Resolve(const std::vector<std::string>& parts, std::size_t count);

  // How many folders Resolve has created so far.
  std::size_t Mark() const { return createdKeys_.size(); }
  // Removes the folders the last Resolve created since mark, as long as they
  // are empty, so that no empty folder stays behind for an entry that was
  // not written, or for a name the data proved wrong.
  void RemoveSince(std::size_t mark);
  // Closes every folder held, so that the next Resolve opens each level anew:
  // after the system refused something in a held folder, which may since
  // have been moved or removed.
  void LetGo();

  // Gives the folder made for parts its time and mode (see
  // FolderHandle::StampChildFolder). False when it cannot be opened or the
  // system refused.
  bool StampFolder(const std::vector<std::string>& parts, std::int64_t unixTime, bool hasMode,
                   std::uint32_t mode);

 private:
  struct Level {
    std::string name;  // the name its folder took
    FolderHandle folder;
    std::list<std::string>::iterator use;  // its place in uses_
  };

  // The folder of key opened from parent, held from now on.
  const FolderHandle& Open(const std::string& key, const FolderHandle& parent,
                           const std::string& part);
  void Drop(const std::string& key);

  FolderHandle root_;
  std::size_t mostHeld_;
  std::unordered_map<std::string, Level> held_;  // key: the parts, each followed by '/'
  std::list<std::string> uses_;                  // held keys, the most recently used first
  std::map<std::string, std::string> made_;      // key -> the name its folder took
  std::vector<std::string> createdKeys_;         // in the order made
};

}  // namespace recover

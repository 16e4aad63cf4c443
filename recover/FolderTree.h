#pragma once
// The folders the recovery stage makes for entries, each opened from the
// handle of its parent, from a root folder the stage made itself.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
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
class FolderTree {
 public:
  explicit FolderTree(FolderHandle root) : root_(std::move(root)) {}

  // Opens the folder of parts[0..count), making what is missing, each level
  // from the handle of the one above; the handles are held until the next
  // Resolve or RemoveSince, which the returned folder must not outlive.
  // Throws PathError when the file system refuses a folder; those made
  // before it stay until RemoveSince.
  const FolderHandle& Resolve(const std::vector<std::string>& parts, std::size_t count);

  // How many folders Resolve has created so far.
  std::size_t Mark() const { return createdKeys_.size(); }
  // Removes the folders the last Resolve created since mark, as long as they
  // are empty, so that no empty folder stays behind for an entry that was
  // not written, or for a name the data proved wrong.
  void RemoveSince(std::size_t mark);

  // Gives the folder made for parts its time and mode (see
  // FolderHandle::StampChildFolder). False when it cannot be opened or the
  // system refused.
  bool StampFolder(const std::vector<std::string>& parts, std::int64_t unixTime, bool hasMode,
                   std::uint32_t mode);

 private:
  struct Level {
    std::string key;   // the parts down to this folder, each followed by '/'
    std::string name;  // the name its folder took
    FolderHandle folder;
  };

  FolderHandle root_;
  std::vector<Level> chain_;                 // the last Resolve's folders, outermost first
  std::map<std::string, std::string> made_;  // key -> the name its folder took
  std::vector<std::string> createdKeys_;     // in the order made
};

}  // namespace recover

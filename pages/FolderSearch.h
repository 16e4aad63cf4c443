#pragma once
// The folder search of the file list page: every file below a folder whose
// extension matches, depth first, in the order the file system lists each
// folder. It runs on the page's worker, so it keeps its own stack of open
// folders instead of recursing (a deep tree cannot overflow the worker's
// stack), never enters a symbolic link or junction (a link loop would
// otherwise never end), and asks before each file-system step whether to go
// on.

#include <functional>
#include <string>
#include <vector>

class FolderSearch {
 public:
  // `keepGoing` is asked before each file-system step; once it says no, the
  // whole search ends.
  explicit FolderSearch(std::function<bool()> keepGoing) : m_keepGoing(std::move(keepGoing)) {}

  // Appends to `found` the full path of every file below `folder` whose
  // extension (the text after the last ".") equals `extension` in A-Z
  // letter case folding, and adds one to `foundCount` for each. A folder
  // whose name ends in the extension is searched into, never listed.
  // Byte-split volumes (NAME.zip.001, .002...) are listed once per set, by
  // the first part there is, unless NAME.zip itself is there. A
  // folder that cannot be read, or that fails while it is read, ends only
  // its own search. Returns `foundCount`.
  int Search(const std::wstring& folder, const std::wstring& extension,
             std::vector<std::wstring>& found, int& foundCount);

 private:
  std::function<bool()> m_keepGoing;
};

// The extension rule alone, for one file name without its folder.
bool HasExtension(const std::wstring& name, const std::wstring& extension);

// Whether the file at path, named name, is the first part there is of a set
// of byte-split volumes of that extension whose NAME.zip is not there.
bool IsFirstVolume(const std::wstring& path, const std::wstring& name,
                   const std::wstring& extension);

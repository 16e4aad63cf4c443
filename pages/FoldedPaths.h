#pragma once
// The file list page's paths as a set, for the duplicate check: two paths are
// the same when they are equal with the letters A to Z folded to lower case
// and every other character compared by its code, as the C library's
// case-insensitive comparison does in its default locale. Kept beside the
// list's rows and changed with them, so that a check costs one look-up
// instead of reading every row across threads.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

// `text` with A-Z turned into a-z and nothing else changed.
std::wstring FoldAsciiCase(std::wstring text);

class FoldedPaths {
 public:
  // The list's rows change on the user-interface thread while a worker may
  // ask; each call locks.
  bool Contains(const std::wstring& path) const;
  void Add(const std::wstring& path);
  void Remove(const std::wstring& path);
  void Clear();
  std::size_t Size() const;

 private:
  mutable std::mutex m_mutex;
  // Folded path -> how many rows hold it, so that removing one of two rows
  // that fold alike (which the page never lets happen) still leaves the other.
  std::unordered_map<std::wstring, std::size_t> m_counts;
};

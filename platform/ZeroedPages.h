#pragma once
// A block of zeroed memory for a big table about to be written all over:
// where the system can, its pages are mapped in one call instead of one fault
// at a time on first touch, which costs far more per page.

#include <cstddef>

namespace platform {

class ZeroedPages {
 public:
  // Throws std::bad_alloc when the system refuses. Without populate, pages
  // are mapped as they are first touched, as for any allocation.
  ZeroedPages(std::size_t bytes, bool populate);
  ~ZeroedPages();
  ZeroedPages(const ZeroedPages&) = delete;
  ZeroedPages& operator=(const ZeroedPages&) = delete;

  void* data() const { return data_; }

 private:
  void* data_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace platform

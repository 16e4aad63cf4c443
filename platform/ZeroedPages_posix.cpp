/*
 * Maps private anonymous pages, which start zeroed. Where MAP_POPULATE exists it maps all of them
 * at once, and the destructor unmaps the same size.
 */
#include <sys/mman.h>

#include <new>

#include "platform/ZeroedPages.h"

namespace platform {

ZeroedPages::ZeroedPages(std::size_t bytes, bool populate) : bytes_(bytes) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
  if (populate) flags |= MAP_POPULATE;
#else
  (void)populate;
#endif
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = p;
}

ZeroedPages::~ZeroedPages() { munmap(data_, bytes_); }

}  // namespace platform

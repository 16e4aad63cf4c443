#include <windows.h>

#include <new>

#include "platform/ZeroedPages.h"

namespace platform {

// Windows maps a committed page as it is first touched, zeroed; nothing
// asks it to do so ahead.
ZeroedPages::ZeroedPages(std::size_t bytes, bool) : bytes_(bytes) {
  data_ = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (data_ == nullptr) throw std::bad_alloc();
}

ZeroedPages::~ZeroedPages() { VirtualFree(data_, 0, MEM_RELEASE); }

}  // namespace platform

#include "scan/ReadBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kSmallestRead = 1024;

}  // namespace

ReadBuffer::ReadBuffer(platform::ReadOnlyFile& file, std::size_t capacity)
    : file_(file), window_(new unsigned char[capacity]), capacity_(capacity) {}

const unsigned char* ReadBuffer::At(std::uint64_t offset, std::size_t want,
                                    std::size_t* available) {
  const std::uint64_t length = file_.Length();
  if (offset >= length) {
    *available = 0;
    return window_.get();
  }
  const bool inside = offset >= base_ && offset - base_ < filled_;
  const std::size_t held = inside ? filled_ - static_cast<std::size_t>(offset - base_) : 0;
  const bool enough = held >= want || offset + held >= length;
  if (!inside || !enough) {
    const bool continues = offset >= base_ && offset <= base_ + filled_ && filled_ > 0;
    span_ = continues ? span_ * 2 : kSmallestRead;
    span_ = std::min(std::max(span_, want), capacity_);
    base_ = offset;
    filled_ = 0;
    filled_ = file_.ReadThrough(offset, window_.get(), span_);
    *available = filled_;
    return window_.get();
  }
  *available = held;
  return window_.get() + (offset - base_);
}

std::size_t ReadBuffer::ReadZeroFilled(std::uint64_t offset, void* destination, std::size_t size) {
  // An empty name or extra field may come with a null destination.
  if (size == 0) return 0;
  auto* bytes = static_cast<unsigned char*>(destination);
  std::memset(bytes, 0, size);
  std::size_t delivered = 0;
  if (size > capacity_) {
    delivered = offset < file_.Length() ? file_.ReadThrough(offset, bytes, size) : 0;
  } else {
    std::size_t available = 0;
    const unsigned char* held = At(offset, size, &available);
    delivered = available < size ? available : size;
    std::memcpy(bytes, held, delivered);
  }
  return delivered;
}

#include "recover/SalvageTail.h"

namespace recover {

LastBytes::LastBytes() : bytes_(kDeflateWindow) {}

LastBytes::LastBytes(const std::vector<std::uint8_t>& window, std::uint64_t end)
    : bytes_(kDeflateWindow), first_(end - window.size()), count_(first_) {
  Add(window.data(), window.size());
}

void LastBytes::Add(const std::uint8_t* data, std::size_t size) {
  // Only the last window's worth can be held.
  if (size > kDeflateWindow) {
    count_ += size - kDeflateWindow;
    data += size - kDeflateWindow;
    size = kDeflateWindow;
  }
  for (std::size_t i = 0; i < size; ++i) bytes_[(count_++) & (kDeflateWindow - 1)] = data[i];
}

std::vector<std::uint32_t> StartWindow(const LastBytes& prefix, std::uint64_t tailOffset,
                                       bool placed) {
  std::vector<std::uint32_t> window(kDeflateWindow);
  for (std::uint32_t i = 0; i < kDeflateWindow; ++i) {
    window[i] = kUnknownBase + i;
    if (!placed || tailOffset + i < kDeflateWindow) continue;
    const std::uint64_t position = tailOffset + i - kDeflateWindow;
    if (prefix.Holds(position)) window[i] = prefix.At(position);
  }
  return window;
}

}  // namespace recover

#include "recover/Evidence.h"

#include <algorithm>
#include <cstring>

#include "scan/ZipFormat.h"

namespace recover {
namespace {

constexpr std::size_t kSearchBlock = 1024 * 1024;
constexpr std::uint64_t kBudgetPasses = 4;
constexpr std::uint64_t kSmallestBudget = 64 * 1024 * 1024;

}  // namespace

SignatureOffsets FindSignatures(platform::ReadOnlyFile& file, const StreamControl& control) {
  using namespace zipformat;
  SignatureOffsets found;
  // Each block reads 3 bytes more, so that a signature across the boundary
  // is seen once, from the block it starts in.
  std::vector<unsigned char> block(kSearchBlock + kSignatureSize - 1);
  for (std::uint64_t start = 0; start < file.Length(); start += kSearchBlock) {
    if (control.running && control.running->load() == 0) break;
    const std::size_t got = file.ReadAt(start, block.data(), block.size());
    if (got < kSignatureSize) break;
    const std::size_t windows = std::min(got - (kSignatureSize - 1), kSearchBlock);
    for (std::size_t at = 0; at < windows; ++at) {
      const void* p = std::memchr(block.data() + at, kSignatureFirstByte, windows - at);
      if (p == nullptr) break;
      at = static_cast<std::size_t>(static_cast<const unsigned char*>(p) - block.data());
      if (block[at + 1] != kSignatureSecondByte) continue;
      if (IsSignature(block.data() + at, kLocalHeaderSignature)) {
        found.headers.push_back(start + at);
      } else if (IsSignature(block.data() + at, kDataDescriptorSignature)) {
        found.descriptors.push_back(start + at);
      }
    }
    if (control.onBytesRead) control.onBytesRead(std::min<std::uint64_t>(got, kSearchBlock));
    if (got < block.size()) break;
  }
  return found;
}

bool SearchBudget::Take(std::uint64_t bytes) {
  std::uint64_t left = left_.load(std::memory_order_relaxed);
  do {
    if (left < bytes) return false;
  } while (!left_.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
  return true;
}

std::uint64_t SearchBudgetFor(std::uint64_t fileLength) {
  return std::max(kSmallestBudget, kBudgetPasses * fileLength);
}

std::uint64_t NextOffset(const std::vector<std::uint64_t>& sorted, std::uint64_t after) {
  const auto next = std::upper_bound(sorted.begin(), sorted.end(), after);
  return next == sorted.end() ? 0 : *next;
}

}  // namespace recover

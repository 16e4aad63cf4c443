#include "recover/Evidence.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

#include "zip/ZipFormat.h"

namespace recover {
namespace {

constexpr std::size_t kSearchBlock = 1024 * 1024;
constexpr std::uint64_t kBudgetPasses = 4;
constexpr std::uint64_t kSmallestBudget = 64 * 1024 * 1024;
constexpr std::uint64_t kEntryBudgetFixed = 16 * 1024 * 1024;
constexpr std::uint64_t kEntryBudgetShare = 4;
constexpr std::uint64_t kParallelFrom = 16 * 1024 * 1024;
constexpr unsigned kMostThreads = 4;

// Searches the signatures that start in [from, to).
SignatureOffsets SearchRange(platform::ReadOnlyFile& file, std::uint64_t from, std::uint64_t to,
                             const std::atomic<std::int32_t>* running) {
  using namespace zipformat;
  SignatureOffsets found;
  // Each block reads 3 bytes more, so that a signature across the boundary
  // is seen once, from the block it starts in. A small file gets a small block.
  const std::size_t blockSize =
      static_cast<std::size_t>(std::min<std::uint64_t>(kSearchBlock, to > from ? to - from : 0));
  std::vector<unsigned char> block(blockSize + kSignatureSize - 1);
  for (std::uint64_t start = from; start < to; start += blockSize) {
    if (running && running->load() == 0) break;
    const std::size_t got = file.ReadAt(start, block.data(), block.size());
    if (got < kSignatureSize) break;
    const std::size_t windows = static_cast<std::size_t>(
        std::min<std::uint64_t>({got - (kSignatureSize - 1), blockSize, to - start}));
    for (std::size_t at = 0; at < windows; ++at) {
      const void* p = std::memchr(block.data() + at, kSignatureFirstByte, windows - at);
      if (p == nullptr) break;
      at = static_cast<std::size_t>(static_cast<const unsigned char*>(p) - block.data());
      if (block[at + 1] != kSignatureSecondByte) continue;
      if (IsSignature(block.data() + at, kLocalHeaderSignature)) {
        found.headers.push_back(start + at);
      } else if (IsSignature(block.data() + at, kDataDescriptorSignature)) {
        found.descriptors.push_back(start + at);
      } else if (IsSignature(block.data() + at, kCentralHeaderSignature)) {
        found.central.push_back(start + at);
        found.directory.push_back(start + at);
      } else if (IsSignature(block.data() + at, kEndRecordSignature)) {
        found.ends.push_back(start + at);
        found.directory.push_back(start + at);
      } else if (IsSignature(block.data() + at, kZip64EndRecordSignature)) {
        found.ends64.push_back(start + at);
        found.directory.push_back(start + at);
      } else if (IsSignature(block.data() + at, kZip64LocatorSignature)) {
        found.directory.push_back(start + at);
      }
    }
    if (got < block.size()) break;
  }
  return found;
}

}  // namespace

SignatureOffsets FindSignatures(platform::ReadOnlyFile& file, const StreamControl& control) {
  // The search runs on every core, in one range of the file each: it is a
  // pass over the whole archive that would otherwise come before any entry.
  const std::uint64_t length = file.Length();
  const unsigned threads = length < kParallelFrom
                               ? 1u
                               : std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
  const std::uint64_t share = (length / threads / kSearchBlock + 1) * kSearchBlock;
  std::vector<SignatureOffsets> parts(threads);
  std::vector<std::thread> helpers;
  std::vector<std::exception_ptr> failures(threads);
  for (unsigned i = 1; i < threads; ++i) {
    helpers.emplace_back([&, i] {
      try {
        parts[i] = SearchRange(file, i * share, std::min(length, (i + 1) * share), control.running);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    });
  }
  try {
    parts[0] = SearchRange(file, 0, std::min(length, share), control.running);
  } catch (...) {
    failures[0] = std::current_exception();
  }
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  SignatureOffsets found = std::move(parts[0]);
  for (unsigned i = 1; i < threads; ++i) {
    found.headers.insert(found.headers.end(), parts[i].headers.begin(), parts[i].headers.end());
    found.descriptors.insert(found.descriptors.end(), parts[i].descriptors.begin(),
                             parts[i].descriptors.end());
    found.central.insert(found.central.end(), parts[i].central.begin(), parts[i].central.end());
    found.ends.insert(found.ends.end(), parts[i].ends.begin(), parts[i].ends.end());
    found.ends64.insert(found.ends64.end(), parts[i].ends64.begin(), parts[i].ends64.end());
    found.directory.insert(found.directory.end(), parts[i].directory.begin(),
                           parts[i].directory.end());
  }
  if (control.onBytesRead) control.onBytesRead(length);
  return found;
}

bool SearchBudget::Take(std::uint64_t bytes) {
  std::uint64_t left = left_.load(std::memory_order_relaxed);
  do {
    if (left < bytes) {
      refused_.store(true, std::memory_order_relaxed);
      return false;
    }
  } while (!left_.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
  return true;
}

std::uint64_t SearchBudgetFor(std::uint64_t fileLength) {
  return std::max(kSmallestBudget, kBudgetPasses * fileLength);
}

std::uint64_t EntryBudgetFor(std::uint64_t declaredSize, std::uint64_t bytesAfterData) {
  const std::uint64_t reach = declaredSize == 0 ? bytesAfterData : declaredSize;
  return kEntryBudgetFixed + kEntryBudgetShare * std::min(reach, bytesAfterData);
}

bool TakeBudget(const Evidence& evidence, std::uint64_t bytes) {
  if (evidence.entryBudget != nullptr && !evidence.entryBudget->Take(bytes)) return false;
  return evidence.budget == nullptr || evidence.budget->Take(bytes);
}

bool IsBoundary(platform::ReadOnlyFile& file, const Evidence& evidence, std::uint64_t offset) {
  if (offset == file.Length()) return true;
  if (evidence.signatures == nullptr) return false;
  for (const auto* list : {&evidence.signatures->headers, &evidence.signatures->descriptors,
                           &evidence.signatures->directory}) {
    if (std::binary_search(list->begin(), list->end(), offset)) return true;
  }
  return false;
}

std::uint64_t NextOffset(const std::vector<std::uint64_t>& sorted, std::uint64_t after) {
  const auto next = std::upper_bound(sorted.begin(), sorted.end(), after);
  return next == sorted.end() ? 0 : *next;
}

}  // namespace recover

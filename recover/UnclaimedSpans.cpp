#include "recover/UnclaimedSpans.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "zip/ByteCursor.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;
namespace {

constexpr std::size_t kWindow = 64 * 1024;
// The longest fixed part of a record searched for, read whole before its
// variable parts are added.
constexpr std::size_t kLongestFixedPart = kZip64EndRecordSize;
// Android's signing block, which lies right before the central directory:
// its size (counting what follows the first copy of it), pairs of values,
// the size again and this magic.
constexpr char kApkSigningBlockMagic[] = "APK Sig Block 42";
constexpr std::size_t kApkMagicSize = sizeof kApkSigningBlockMagic - 1;
constexpr std::size_t kApkSizeFieldSize = 8;

// Reads a range of the file through one window, refilled where needed.
class Window {
 public:
  explicit Window(platform::ReadOnlyFile& file) : file_(file) {}

  // The bytes [offset, offset + count) when the file holds them all.
  const std::uint8_t* At(std::uint64_t offset, std::size_t count) {
    if (offset < start_ || offset + count > start_ + size_) {
      const std::size_t want = std::max(kWindow, count);
      if (bytes_.size() < want) bytes_.resize(want);
      start_ = offset;
      size_ = file_.ReadAt(offset, bytes_.data(), want);
    }
    return offset + count <= start_ + size_ ? bytes_.data() + (offset - start_) : nullptr;
  }

  // The first offset in [from, to) where "PK" starts, or to.
  std::uint64_t NextPk(std::uint64_t from, std::uint64_t to) {
    while (from + 1 < to) {
      const std::size_t count =
          static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, to - from));
      const std::uint8_t* p = At(from, count);
      if (p == nullptr) return to;
      for (std::size_t i = 0; i + 1 < count; ++i) {
        const void* hit = std::memchr(p + i, kSignatureFirstByte, count - 1 - i);
        if (hit == nullptr) break;
        i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p);
        if (p[i + 1] == kSignatureSecondByte) return from + i;
      }
      from += count - 1;
    }
    return to;
  }

 private:
  platform::ReadOnlyFile& file_;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t start_ = 0;
  std::size_t size_ = 0;
};

// Length of the record that is not an entry and starts at offset, or 0.
std::uint64_t RecordLength(Window& window, std::uint64_t offset, std::uint64_t end) {
  const std::size_t fixed =
      static_cast<std::size_t>(std::min<std::uint64_t>(kLongestFixedPart, end - offset));
  const std::uint8_t* p = window.At(offset, fixed);
  if (p == nullptr) return 0;
  ByteCursor c(p, fixed);
  const std::uint32_t signature = c.U32();
  std::uint64_t length = 0;
  if (offset == 0 && (signature == kSpanningSignature || signature == kSpanningOnePartSignature)) {
    length = kSignatureSize;
  } else if (signature == kCentralHeaderSignature) {
    c.Skip(kCentralNameLengthOffset - kSignatureSize);
    const std::uint64_t name = c.U16();
    const std::uint64_t extra = c.U16();
    const std::uint64_t comment = c.U16();
    length = kCentralHeaderSize + name + extra + comment;
  } else if (signature == kEndRecordSignature) {
    c.Skip(kEndCommentLengthOffset - kSignatureSize);
    length = kEndRecordSize + c.U16();
  } else if (signature == kZip64EndRecordSignature) {
    // The record's size field counts the bytes after itself.
    const std::uint64_t rest = c.U64();
    const std::uint64_t counted = kSignatureSize + kZip64SizeFieldSize;
    if (rest < kZip64EndRecordSize - counted) return 0;
    length = rest > end - offset ? 0 : counted + rest;
  } else if (signature == kZip64LocatorSignature) {
    length = kZip64LocatorSize;
  } else if (signature == kDataDescriptorSignature) {
    length = kDescriptorSize;
  } else if (signature == kDigitalSignatureSignature) {
    length = kDigitalSignatureSize + c.U16();
  }
  if (!c.ok() || length == 0 || length > end - offset) return 0;
  return length;
}

// Length of an APK signing block that ends at end and starts no earlier
// than start, or 0.
std::uint64_t ApkSigningBlockBefore(Window& window, std::uint64_t start, std::uint64_t end) {
  constexpr std::size_t kTail = kApkSizeFieldSize + kApkMagicSize;
  if (end - start < 2 * kApkSizeFieldSize + kApkMagicSize) return 0;
  const std::uint8_t* tail = window.At(end - kTail, kTail);
  if (tail == nullptr ||
      std::memcmp(tail + kApkSizeFieldSize, kApkSigningBlockMagic, kApkMagicSize) != 0) {
    return 0;
  }
  ByteCursor c(tail, kApkSizeFieldSize);
  const std::uint64_t size = c.U64();
  if (size > end - start - kApkSizeFieldSize) return 0;
  const std::uint8_t* head = window.At(end - size - kApkSizeFieldSize, kApkSizeFieldSize);
  if (head == nullptr || ByteCursor(head, kApkSizeFieldSize).U64() != size) return 0;
  return size + kApkSizeFieldSize;
}

}  // namespace

void ByteClaims::Claim(std::uint64_t start, std::uint64_t end) {
  if (start >= end) return;
  auto first = claimed_.upper_bound(start);
  if (first != claimed_.begin() && std::prev(first)->second >= start) --first;
  auto last = first;
  while (last != claimed_.end() && last->first <= end) {
    start = std::min(start, last->first);
    end = std::max(end, last->second);
    ++last;
  }
  claimed_.erase(first, last);
  claimed_.emplace(start, end);
}

std::vector<ByteSpan> ByteClaims::Gaps(std::uint64_t length) const {
  std::vector<ByteSpan> gaps;
  std::uint64_t at = 0;
  for (const auto& [start, end] : claimed_) {
    if (start >= length) break;
    if (start > at) gaps.push_back({at, start - at});
    at = std::max(at, end);
  }
  if (at < length) gaps.push_back({at, length - at});
  return gaps;
}

std::vector<ByteSpan> ByteClaims::Unclaimed(platform::ReadOnlyFile& file,
                                            const std::atomic<std::int32_t>* running) {
  Window window(file);
  for (const ByteSpan& gap : Gaps(file.Length())) {
    const std::uint64_t end = gap.offset + gap.length;
    for (std::uint64_t at = window.NextPk(gap.offset, end); at < end;) {
      if (running && running->load() == 0) return {};
      const std::uint64_t length = RecordLength(window, at, end);
      if (length > 0) Claim(at, at + length);
      at = window.NextPk(length > 0 ? at + length : at + 1, end);
    }
  }
  for (const ByteSpan& gap : Gaps(file.Length())) {
    const std::uint64_t end = gap.offset + gap.length;
    if (const std::uint64_t apk = ApkSigningBlockBefore(window, gap.offset, end)) {
      Claim(end - apk, end);
    }
  }
  return Gaps(file.Length());
}

bool MayHaveHeldEntry(const ByteSpan& span) { return span.length >= kLocalHeaderSize; }

}  // namespace recover

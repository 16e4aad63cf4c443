#include "recover/BitReader.h"

#include <algorithm>

namespace recover {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
// Kept before the position asked for, so that a decoder stepping back a
// little (a search retrying the next bit) does not reload.
constexpr std::uint64_t kBackStep = 4096;

}  // namespace

BitReader::BitReader(platform::ReadOnlyFile& file, std::uint64_t begin, std::uint64_t end)
    : file_(file), begin_(begin), end_(std::max(begin, end)), buffer_(kBufferSize + kLoadBytes) {}

void BitReader::Load(std::uint64_t byte) {
  bufferStart_ = byte > kBackStep ? byte - kBackStep : 0;
  const std::uint64_t left = end_ - begin_ > bufferStart_ ? end_ - begin_ - bufferStart_ : 0;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, left));
  bufferSize_ = want == 0 ? 0 : file_.ReadAt(begin_ + bufferStart_, buffer_.data(), want);
  loaded_ += bufferSize_;
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(bufferSize_), buffer_.end(), 0);
}

std::uint32_t BitReader::PeekSlowly(std::uint64_t bit) {
  const std::uint64_t byte = bit >> 3;
  if (byte >= end_ - begin_) return 0;
  if (byte < bufferStart_ || byte + kPeekBytes > bufferStart_ + bufferSize_) {
    const bool lastBytes = bufferStart_ + bufferSize_ == end_ - begin_ && byte >= bufferStart_;
    if (!lastBytes || bufferSize_ == 0) Load(byte);
  }
  const std::uint8_t* p = buffer_.data() + (byte - bufferStart_);
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < kPeekBytes; ++i) value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return static_cast<std::uint32_t>(value >> (bit & 7));
}

}  // namespace recover

#pragma once
// Little-endian reading from a bounded byte range and appending to a buffer.
// The reader latches failure instead of reading past its end, so a run of
// reads is checked once with ok().

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zipformat {

class ByteCursor {
 public:
  ByteCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return ok_ ? size_ - pos_ : 0; }

  std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Take(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Take(4)); }
  std::uint64_t U64() { return Take(8); }
  void Skip(std::size_t count) {
    if (!Has(count)) return;
    pos_ += count;
  }
  std::string Bytes(std::size_t count) {
    if (!Has(count)) return {};
    std::string out(reinterpret_cast<const char*>(data_ + pos_), count);
    pos_ += count;
    return out;
  }

 private:
  bool Has(std::size_t count) {
    if (!ok_ || size_ - pos_ < count) ok_ = false;
    return ok_;
  }
  std::uint64_t Take(std::size_t count) {
    if (!Has(count)) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value |= std::uint64_t{data_[pos_ + i]} << (8 * i);
    pos_ += count;
    return value;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

class ByteAppender {
 public:
  explicit ByteAppender(std::vector<std::uint8_t>& out) : out_(out) {}
  void U16(std::uint16_t value) { Put(value, 2); }
  void U32(std::uint32_t value) { Put(value, 4); }
  void U64(std::uint64_t value) { Put(value, 8); }
  void Bytes(const std::string& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

 private:
  void Put(std::uint64_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  std::vector<std::uint8_t>& out_;
};

}  // namespace zipformat

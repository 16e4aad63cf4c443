#pragma once
// An extra field as the blocks it is made of, and the ZIP64 block's values.
// Each block is a 16-bit id and a 16-bit data size, then the data; a field
// may end in a block that claims more than is left, which ends the walk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zipformat {

struct ExtraBlock {
  std::uint16_t id = 0;
  const std::uint8_t* data = nullptr;  // after the block's header
  std::size_t size = 0;
  std::size_t start = 0;  // where the block's header lies in the field
  std::size_t end = 0;    // just past its data
};

class ExtraBlocks {
 public:
  ExtraBlocks(const std::uint8_t* field, std::size_t size) : field_(field), size_(size) {}
  explicit ExtraBlocks(const std::string& field)
      : ExtraBlocks(reinterpret_cast<const std::uint8_t*>(field.data()), field.size()) {}

  // The next block, or false when none is left whole.
  bool Next(ExtraBlock& block);
  // After the walk: every byte of the field belonged to a whole block.
  bool whole() const { return position_ == size_; }

 private:
  const std::uint8_t* field_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// Which of a record's fields the ZIP64 block holds values for: those whose
// 32-bit (or, for the disk, 16-bit) field is marked, always in this order.
struct Zip64Marks {
  bool uncompressed = false;
  bool compressed = false;
  bool localOffset = false;
  bool disk = false;
};

// A value the block is too short to hold is left empty.
struct Zip64Values {
  std::optional<std::uint64_t> uncompressed;
  std::optional<std::uint64_t> compressed;
  std::optional<std::uint64_t> localOffset;
  std::optional<std::uint32_t> disk;
};

Zip64Values ReadZip64Values(const ExtraBlock& block, const Zip64Marks& marks);

}  // namespace zipformat

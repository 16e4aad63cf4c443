#include "zip/ExtraField.h"

#include "zip/ByteCursor.h"
#include "zip/ZipFormat.h"

namespace zipformat {

bool ExtraBlocks::Next(ExtraBlock& block) {
  if (size_ - position_ < kExtraBlockHeaderSize) return false;
  const std::uint8_t* header = field_ + position_;
  const std::size_t dataSize = ReadLe16(header + kExtraBlockDataSizeOffset);
  if (size_ - position_ - kExtraBlockHeaderSize < dataSize) return false;
  block.id = ReadLe16(header);
  block.data = header + kExtraBlockHeaderSize;
  block.size = dataSize;
  block.start = position_;
  block.end = position_ + kExtraBlockHeaderSize + dataSize;
  position_ = block.end;
  return true;
}

Zip64Values ReadZip64Values(const ExtraBlock& block, const Zip64Marks& marks) {
  Zip64Values values;
  ByteCursor cursor(block.data, block.size);
  auto take64 = [&](bool marked, std::optional<std::uint64_t>& value) {
    if (!marked) return;
    const std::uint64_t read = cursor.U64();
    if (cursor.ok()) value = read;
  };
  take64(marks.uncompressed, values.uncompressed);
  take64(marks.compressed, values.compressed);
  take64(marks.localOffset, values.localOffset);
  if (marks.disk) {
    const std::uint32_t read = cursor.U32();
    if (cursor.ok()) values.disk = read;
  }
  return values;
}

}  // namespace zipformat

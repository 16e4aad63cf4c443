#include "recover/LocalHeader.h"

#include <cstdint>
#include <vector>

#include "zip/ByteCursor.h"
#include "zip/ExtraField.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;
namespace {

// Walks the extra blocks; ZIP64 blocks fill in the sizes that the 32-bit
// fields mark, every other block is kept as it is. A malformed tail (a block
// that claims more than is left) is dropped.
void DecodeExtra(const std::string& raw, LocalHeader& header) {
  const bool uncompressedMarked = header.uncompressedSize == kZip64Marker32;
  const bool compressedMarked = header.compressedSize == kZip64Marker32;
  ExtraBlocks blocks(raw);
  ExtraBlock block;
  while (blocks.Next(block)) {
    if (block.id != kZip64ExtraId) {
      header.extra += raw.substr(block.start, block.end - block.start);
      continue;
    }
    // A local header's ZIP64 block normally carries both sizes; a short one
    // carries only those whose 32-bit fields are marked, in the same order.
    const bool both = block.size >= kZip64SizesSize;
    const Zip64Values values =
        ReadZip64Values(block, {both || uncompressedMarked, both || compressedMarked});
    if (values.uncompressed) header.uncompressedSize = *values.uncompressed;
    if (values.compressed) header.compressedSize = *values.compressed;
    if (values.uncompressed || values.compressed) header.zip64 = true;
  }
}

// Reads the header at offset; nameLength and extraLength, when given, stand
// for the declared ones.
bool ReadHeader(platform::ReadOnlyFile& file, std::uint64_t offset, LocalHeader& header,
                std::string* error, const std::uint16_t* nameLengthGiven,
                const std::uint16_t* extraLengthGiven, bool anySignature = false) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  std::uint8_t fixed[kLocalHeaderSize];
  if (offset > file.Length() || file.Length() - offset < kLocalHeaderSize ||
      file.ReadAt(offset, fixed, sizeof fixed) != sizeof fixed) {
    return fail("the local header runs past the end of the file");
  }
  ByteCursor cursor(fixed, sizeof fixed);
  if (cursor.U32() != kLocalHeaderSignature && !anySignature) {
    return fail("no local header signature");
  }
  header = LocalHeader{};
  header.headerOffset = offset;
  header.versionNeeded = cursor.U16();
  header.flags = cursor.U16();
  header.method = cursor.U16();
  header.dosTime = cursor.U16();
  header.dosDate = cursor.U16();
  header.crc = cursor.U32();
  header.compressedSize = cursor.U32();
  header.uncompressedSize = cursor.U32();
  std::uint16_t nameLength = cursor.U16();
  std::uint16_t extraLength = cursor.U16();
  if (nameLengthGiven) nameLength = *nameLengthGiven;
  if (extraLengthGiven) extraLength = *extraLengthGiven;

  const std::uint64_t nameOffset = offset + kLocalHeaderSize;
  if (file.Length() - nameOffset < std::uint64_t{nameLength} + extraLength) {
    return fail("the name or extra field runs past the end of the file");
  }
  std::vector<std::uint8_t> variable(std::size_t{nameLength} + extraLength);
  if (!variable.empty() &&
      file.ReadAt(nameOffset, variable.data(), variable.size()) != variable.size()) {
    return fail("the name or extra field runs past the end of the file");
  }
  header.name.assign(reinterpret_cast<const char*>(variable.data()), nameLength);
  DecodeExtra(std::string(reinterpret_cast<const char*>(variable.data()) + nameLength, extraLength),
              header);
  header.dataOffset = nameOffset + nameLength + extraLength;
  return true;
}

}  // namespace

bool ReadLocalHeader(platform::ReadOnlyFile& file, std::uint64_t offset, LocalHeader& header,
                     std::string* error) {
  return ReadHeader(file, offset, header, error, nullptr, nullptr);
}

bool ReadLocalHeaderWithLengths(platform::ReadOnlyFile& file, std::uint64_t offset,
                                std::uint16_t nameLength, std::uint16_t extraLength,
                                LocalHeader& header) {
  return ReadHeader(file, offset, header, nullptr, &nameLength, &extraLength);
}

bool ReadLocalHeaderWhateverSignature(platform::ReadOnlyFile& file, std::uint64_t offset,
                                      LocalHeader& header) {
  return ReadHeader(file, offset, header, nullptr, nullptr, nullptr, true);
}

bool ReadDeclaredLengths(platform::ReadOnlyFile& file, std::uint64_t offset,
                         std::uint16_t& nameLength, std::uint16_t& extraLength) {
  std::uint8_t fixed[kLocalHeaderSize];
  if (offset > file.Length() || file.Length() - offset < kLocalHeaderSize ||
      file.ReadAt(offset, fixed, sizeof fixed) != sizeof fixed) {
    return false;
  }
  nameLength = ReadLe16(fixed + kNameLengthOffset);
  extraLength = ReadLe16(fixed + kExtraLengthOffset);
  return true;
}

bool IsWholeExtraField(const std::string& raw) {
  ExtraBlocks blocks(raw);
  ExtraBlock block;
  while (blocks.Next(block)) {
  }
  return blocks.whole();
}

}  // namespace recover

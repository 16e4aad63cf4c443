#include "scan/SignatureScan.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "platform/ReadOnlyFile.h"
#include "scan/ReadBuffer.h"
#include "scan/ZipFormat.h"

using namespace zipformat;

namespace {

constexpr std::size_t kReadAhead = 256 * 1024;

enum class Found { kNothing, kLocalHeader, kDataDescriptor };

struct Hit {
  Found what = Found::kNothing;
  std::uint64_t offset = 0;
};

bool IsRunning(const SignatureScanOptions& options) {
  return options.running == nullptr || options.running->load(std::memory_order_relaxed) != 0;
}

// The first four-byte window at or after from, lying wholly inside the file,
// that holds a local header signature (or, when wanted, a data descriptor
// signature). Every window in between is one the byte-by-byte slide would
// have passed over.
Hit FindSignature(ReadBuffer& reader, std::uint64_t from, bool descriptorsToo,
                  const SignatureScanOptions& options) {
  while (IsRunning(options)) {
    std::size_t available = 0;
    const unsigned char* bytes = reader.At(from, kSignatureSize, &available);
    if (available < kSignatureSize) break;
    const std::size_t windows = available - (kSignatureSize - 1);
    std::size_t at = 0;
    while (at < windows) {
      const void* p = std::memchr(bytes + at, kSignatureFirstByte, windows - at);
      if (p == nullptr) break;
      at = static_cast<std::size_t>(static_cast<const unsigned char*>(p) - bytes);
      if (IsSignature(bytes + at, kLocalHeaderSignature)) {
        return {Found::kLocalHeader, from + at};
      }
      if (descriptorsToo && IsSignature(bytes + at, kDataDescriptorSignature)) {
        return {Found::kDataDescriptor, from + at};
      }
      ++at;
    }
    from += windows;
  }
  return {};
}

void CopyName(const std::vector<unsigned char>& name, char16_t* field) {
  // The field keeps its last code unit for the terminating zero.
  const std::size_t limit = kFileNameChars - 1;
  std::size_t length = 0;
  while (length < name.size() && length < limit && name[length] != 0) {
    const unsigned char byte = name[length];
    field[length] = byte == '/' ? u'\\' : static_cast<char16_t>(byte);
    ++length;
  }
  field[length] = 0;
}

void CopyDateTime(const std::u16string& text, char16_t* field) {
  const std::size_t length = std::min(text.size(), kDateTimeChars - 1);
  std::copy(text.begin(), text.begin() + length, field);
  field[length] = 0;
}

// Reads the header whose signature is at offset, appends its entry when it
// has a size, and returns where the slide goes on (its next window ends
// there).
std::uint64_t ReadHeader(ReadBuffer& reader, std::uint64_t length, std::uint64_t offset,
                         std::vector<RecoveredEntry>& entries,
                         const SignatureScanOptions& options) {
  // Fields past the end of the file read as zero, never as an earlier
  // header's values.
  unsigned char fixed[kLocalHeaderSize] = {};
  std::uint64_t position = offset + kSignatureSize;
  position +=
      reader.ReadZeroFilled(position, fixed + kSignatureSize, kLocalHeaderSize - kSignatureSize);
  const std::uint16_t method = ReadLe16(fixed + kMethodOffset);
  const std::uint16_t time = ReadLe16(fixed + kTimeOffset);
  const std::uint16_t date = ReadLe16(fixed + kDateOffset);
  std::uint32_t compressed = ReadLe32(fixed + kCompressedSizeOffset);
  std::uint32_t uncompressed = ReadLe32(fixed + kUncompressedSizeOffset);
  const std::uint16_t nameLength = ReadLe16(fixed + kNameLengthOffset);
  const std::uint16_t extraLength = ReadLe16(fixed + kExtraLengthOffset);

  std::vector<unsigned char> name(nameLength);
  position += reader.ReadZeroFilled(position, name.data(), name.size());

  if (compressed == 0 && uncompressed == 0 && method == kMethodDeflate && position < length) {
    // The slide's first window here starts three bytes before the name's end.
    const Hit hit = FindSignature(reader, position - (kSignatureSize - 1), true, options);
    if (hit.what == Found::kDataDescriptor) {
      unsigned char fields[kDescriptorFieldsSize] = {};
      reader.ReadZeroFilled(hit.offset + kSignatureSize, fields, sizeof fields);
      compressed = ReadLe32(fields + kDescriptorFieldsCompressedOffset);
      uncompressed = ReadLe32(fields + kDescriptorFieldsUncompressedOffset);
    }
  }

  if (compressed == 0 && uncompressed == 0) return position;

  RecoveredEntry entry;
  ZeroRecoveredEntry(entry);
  CopyDateTime(FormatDosDateTime(date, time), entry.szDateTime);
  entry.dwCompressedSize = compressed;
  entry.dwUncompressedSize = uncompressed;
  CopyName(name, entry.szFileName);
  position += extraLength;
  entry.ullDataOffset = position;
  entries.push_back(entry);
  if (options.headerOffsets != nullptr) options.headerOffsets->push_back(offset);
  return position + compressed;
}

void SetError(const SignatureScanOptions& options, const std::string& text) {
  if (options.error != nullptr) *options.error = text;
}

}  // namespace

bool FindLocalHeaders(platform::PathString path, std::vector<RecoveredEntry>& entries,
                      const SignatureScanOptions& options) {
  try {
    platform::ReadOnlyFile file;
    std::string reason;
    if (!file.Open(path, &reason)) {
      SetError(options, "cannot open " + platform::PathToUtf8(path) + ": " + reason);
      return false;
    }
    if (!entries.empty()) entries.clear();
    if (options.headerOffsets != nullptr) options.headerOffsets->clear();
    const std::uint64_t length = file.Length();
    ReadBuffer reader(file, kReadAhead);
    std::uint64_t window = 0;
    while (IsRunning(options)) {
      const Hit hit = FindSignature(reader, window, false, options);
      if (hit.what == Found::kNothing) break;
      const std::uint64_t next = ReadHeader(reader, length, hit.offset, entries, options);
      if (next >= length) break;
      window = next - (kSignatureSize - 1);
    }
    return true;
  } catch (const platform::ReadError& error) {
    SetError(options, error.what());
  } catch (const std::bad_alloc&) {
    SetError(options, "out of memory");
  } catch (const std::exception& error) {
    SetError(options, error.what());
  } catch (...) {
    SetError(options, "unexpected error");
  }
  return false;
}

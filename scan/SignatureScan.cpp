#include "scan/SignatureScan.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "platform/ReadOnlyFile.h"
#include "scan/ReadBuffer.h"
#include "scan/SignatureStart.h"
#include "zip/ExtraField.h"
#include "zip/ZipFormat.h"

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
      at += FindSignatureStart(bytes + at, windows - at);
      if (at == windows) break;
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

// The name's text up to its first zero byte, sized to fit: a record never
// holds room beyond its name.
std::u16string WidenName(const std::vector<unsigned char>& name) {
  const auto cut =
      name.begin() + static_cast<std::ptrdiff_t>(std::min(name.size(), kLongestFileName));
  std::u16string text(name.begin(), std::find(name.begin(), cut, 0));
  std::replace(text.begin(), text.end(), u'/', u'\\');
  return text;
}

// What one FindLocalHeaders call keeps between headers.
struct ScanState {
  ReadBuffer& reader;
  std::uint64_t length;
  std::vector<RecoveredEntry>& entries;
  const SignatureScanOptions& options;
  std::vector<unsigned char> name;
  std::vector<unsigned char> extra;
  // Entries handed to entryFound, and the room makeRoom was last told.
  std::size_t handedOver = 0;
  std::size_t room = 0;
};

// Room for `size` entries and the next one, projected from how many entries
// the part of the file scanned so far held, so that a large archive's
// records are moved a few times rather than once per doubling. Capped so
// that a dense start does not claim memory a sparse rest never uses.
std::size_t ProjectedRoom(std::size_t size, std::uint64_t position, std::uint64_t length) {
  constexpr std::size_t kFirstRoom = 16;
  constexpr std::size_t kMostGrowth = 8;
  std::size_t room = std::max(kFirstRoom, 2 * size);
  if (size >= kFirstRoom && position > 0) {
    const double projected =
        static_cast<double>(size) * static_cast<double>(length) / static_cast<double>(position);
    const double most = static_cast<double>(kMostGrowth) * static_cast<double>(size);
    room = std::max(room, static_cast<std::size_t>(std::min(projected * 1.125, most)) + 1);
  }
  return room;
}

// On failure the list's own growth takes over.
void MakeRoom(ScanState& state, std::uint64_t position) {
  try {
    if (!state.options.entryFound) {
      if (state.entries.size() < state.entries.capacity()) return;
      state.entries.reserve(ProjectedRoom(state.entries.size(), position, state.length));
    } else if (state.options.makeRoom && state.handedOver >= state.room) {
      state.room = ProjectedRoom(state.handedOver, position, state.length);
      state.options.makeRoom(state.room);
    }
  } catch (const std::bad_alloc&) {
  }
}

// The compressed size the extra field's ZIP64 block holds, where the 32-bit
// field defers to it. The block carries the uncompressed size first only when
// that field is marked too. False when no block holds the value.
bool Zip64CompressedSize(const std::vector<unsigned char>& extra, bool uncompressedMarked,
                         std::uint64_t* compressed) {
  ExtraBlocks blocks(extra.data(), extra.size());
  ExtraBlock block;
  while (blocks.Next(block)) {
    if (block.id != kZip64ExtraId) continue;
    const Zip64Values values = ReadZip64Values(block, {uncompressedMarked, true});
    if (!values.compressed) return false;
    *compressed = *values.compressed;
    return true;
  }
  return false;
}

// How far the slide passes over an entry's data: its compressed size, or
// where that is the ZIP64 marker, the size the ZIP64 block holds; with no
// such block, nothing.
std::uint64_t DataToPassOver(ScanState& state, std::uint64_t extraOffset, std::uint16_t extraLength,
                             std::uint32_t compressed, std::uint32_t uncompressed) {
  if (compressed != kZip64Marker32) return compressed;
  std::vector<unsigned char>& extra = state.extra;
  extra.resize(extraLength);
  extra.resize(state.reader.ReadZeroFilled(extraOffset, extra.data(), extra.size()));
  std::uint64_t size = 0;
  if (!Zip64CompressedSize(extra, uncompressed == kZip64Marker32, &size)) return 0;
  return size;
}

// Reads the header whose signature is at offset, passes on its entry when it
// has a size, and returns where the slide goes on (its next window ends
// there).
std::uint64_t ReadHeader(ScanState& state, std::uint64_t offset) {
  ReadBuffer& reader = state.reader;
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

  std::vector<unsigned char>& name = state.name;
  name.resize(nameLength);
  position += reader.ReadZeroFilled(position, name.data(), name.size());

  if (compressed == 0 && uncompressed == 0 && method == kMethodDeflate && position < state.length) {
    // The slide's first window here starts three bytes before the name's end.
    const Hit hit = FindSignature(reader, position - (kSignatureSize - 1), true, state.options);
    if (hit.what == Found::kDataDescriptor) {
      unsigned char fields[kDescriptorFieldsSize] = {};
      reader.ReadZeroFilled(hit.offset + kSignatureSize, fields, sizeof fields);
      compressed = ReadLe32(fields + kDescriptorFieldsCompressedOffset);
      uncompressed = ReadLe32(fields + kDescriptorFieldsUncompressedOffset);
    }
  }

  if (compressed == 0 && uncompressed == 0) return position;

  // Built here and moved out whole, so that a failure part way through a
  // header leaves no half-filled entry behind.
  RecoveredEntry entry;
  entry.wDosDate = date;
  entry.wDosTime = time;
  entry.dwCompressedSize = compressed;
  entry.dwUncompressedSize = uncompressed;
  entry.szFileName = WidenName(name);
  const std::uint64_t passOver =
      DataToPassOver(state, position, extraLength, compressed, uncompressed);
  position += extraLength;
  entry.ullDataOffset = position;
  MakeRoom(state, offset);
  if (state.options.entryFound) {
    state.options.entryFound(std::move(entry));
    ++state.handedOver;
  } else {
    state.entries.push_back(std::move(entry));
  }
  if (state.options.headerOffsets != nullptr) state.options.headerOffsets->push_back(offset);
  // A 64-bit size may reach past the end; it must not wrap around.
  if (position >= state.length || passOver >= state.length - position) return state.length;
  return position + passOver;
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
    ScanState state{reader, length, entries, options, {}, {}};
    std::uint64_t window = 0;
    while (IsRunning(options)) {
      const Hit hit = FindSignature(reader, window, false, options);
      if (hit.what == Found::kNothing) break;
      const std::uint64_t next = ReadHeader(state, hit.offset);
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

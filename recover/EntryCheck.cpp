#include "recover/EntryCheck.h"

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <optional>

#include "recover/Descriptor.h"
#include "recover/ZipFormat.h"

namespace recover {
namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

struct Declared {
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint64_t descriptorLength = 0;
};

Declared FromHeader(const LocalHeader& header) {
  return {header.crc, header.compressedSize, header.uncompressedSize, 0};
}

Declared FromDescriptor(const Descriptor& d) {
  return {d.crc, d.compressedSize, d.uncompressedSize, d.length};
}

// The header's figures, or those of the signed descriptor after the data when
// the header defers them; nothing when no signed descriptor is found.
std::optional<Declared> HeaderOrSignedDescriptor(platform::ReadOnlyFile& file,
                                                 const LocalHeader& h) {
  if (!(h.flags & kFlagDescriptor)) return FromHeader(h);
  if (auto d = FindSignedDescriptor(file, h.dataOffset)) return FromDescriptor(*d);
  return std::nullopt;
}

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08" PRIx32, value);
  return text;
}

// Sets state and reason from a finished stream measured against what the
// archive declares; returns true when the entry is verified.
bool Judge(const StreamResult& r, const std::optional<Declared>& declared, CheckedEntry& e) {
  e.bytesRecovered = r.produced;
  e.state = EntryState::kDamaged;
  switch (r.end) {
    case StreamEnd::kStopped:
      e.stopped = true;
      e.reason = "stopped";
      return false;
    case StreamEnd::kTruncated:
      e.reason = "the data is cut short by the end of the file";
      return false;
    case StreamEnd::kCorrupt:
      e.reason = "the deflate data is corrupt (" + r.detail + ")";
      return false;
    case StreamEnd::kTooLarge:
      e.reason = "the data expands beyond its declared size";
      return false;
    case StreamEnd::kComplete:
      break;
  }
  if (!declared) {
    e.reason = "no data descriptor matches the data (CRC-32 " + Hex32(r.crc) + ", " +
               std::to_string(r.produced) + " bytes)";
    return false;
  }
  if (r.crc != declared->crc) {
    e.reason = "CRC-32 mismatch: the data gives " + Hex32(r.crc) + ", the archive says " +
               Hex32(declared->crc);
    return false;
  }
  if (r.produced != declared->uncompressedSize) {
    e.reason = "size mismatch: the data gives " + std::to_string(r.produced) +
               " bytes, the archive says " + std::to_string(declared->uncompressedSize);
    return false;
  }
  e.state = EntryState::kVerified;
  e.reason.clear();
  e.crc = r.crc;
  e.uncompressedSize = r.produced;
  e.compressedSize = r.compressedRead;
  return true;
}

void CheckOpaque(platform::ReadOnlyFile& file, CheckedEntry& e) {
  const LocalHeader& h = e.header;
  const std::optional<Declared> declared = HeaderOrSignedDescriptor(file, h);
  if (!declared) {
    e.state = EntryState::kSkipped;
    e.reason = "its length is unknown (no signed data descriptor follows it)";
    return;
  }
  if (file.Length() - h.dataOffset < declared->compressedSize) {
    e.state = EntryState::kDamaged;
    e.reason = "the data is cut short by the end of the file";
    return;
  }
  e.state = EntryState::kNotCheckable;
  e.reason =
      (h.flags & kFlagEncrypted) ? "encrypted" : "compression method " + std::to_string(h.method);
  e.crc = declared->crc;
  e.compressedSize = declared->compressedSize;
  e.uncompressedSize = declared->uncompressedSize;
  e.extentEnd = h.dataOffset + declared->compressedSize + declared->descriptorLength;
}

void CheckStored(platform::ReadOnlyFile& file, std::uint64_t nextHeader, const DataSink& sink,
                 const StreamControl& control, CheckedEntry& e) {
  const LocalHeader& h = e.header;
  std::optional<Declared> declared = HeaderOrSignedDescriptor(file, h);
  if (!declared) {
    if (auto u = StoredDescriptorEndingAt(file, h.dataOffset, nextHeader)) {
      declared = FromDescriptor(*u);
    }
  }
  if (!declared) {
    e.state = EntryState::kSkipped;
    e.reason = "stored data of unknown length (no signed data descriptor follows it)";
    return;
  }
  const StreamResult r = StreamStored(file, h.dataOffset, declared->compressedSize, sink, control);
  if (Judge(r, declared, e)) {
    e.extentEnd = h.dataOffset + r.compressedRead + declared->descriptorLength;
  }
}

void CheckDeflated(platform::ReadOnlyFile& file, const DataSink& sink, const StreamControl& control,
                   CheckedEntry& e) {
  const LocalHeader& h = e.header;
  const bool sizesFollow = (h.flags & kFlagDescriptor) != 0;
  std::optional<Declared> declared;
  if (!sizesFollow) declared = FromHeader(h);
  std::uint64_t limit = declared ? declared->uncompressedSize + kExpansionMargin : kNoLimit;
  if (sizesFollow && sink) {
    // Learn the declared size before anything is written, so that the output
    // is bounded by it.
    const StreamResult probe = StreamDeflated(file, h.dataOffset, kNoLimit, nullptr, control);
    if (probe.end == StreamEnd::kStopped) {
      Judge(probe, declared, e);
      e.bytesRecovered = 0;
      return;
    }
    if (probe.end == StreamEnd::kComplete) {
      const std::uint64_t end = h.dataOffset + probe.compressedRead;
      if (auto d = MatchDescriptor(file, end, probe.crc, probe.compressedRead, probe.produced)) {
        declared = FromDescriptor(*d);
      } else if (auto s = ReadSignedDescriptor(file, end)) {
        declared = FromDescriptor(*s);
      }
    }
    limit = declared ? declared->uncompressedSize + kExpansionMargin : probe.produced;
  }
  const StreamResult r = StreamDeflated(file, h.dataOffset, limit, sink, control);
  if (sizesFollow && !declared && r.end == StreamEnd::kComplete) {
    const std::uint64_t end = h.dataOffset + r.compressedRead;
    if (auto d = MatchDescriptor(file, end, r.crc, r.compressedRead, r.produced)) {
      declared = FromDescriptor(*d);
    } else if (auto s = ReadSignedDescriptor(file, end)) {
      declared = FromDescriptor(*s);
    }
  }
  if (Judge(r, declared, e)) {
    e.extentEnd = h.dataOffset + r.compressedRead + declared->descriptorLength;
  }
}

}  // namespace

CheckedEntry CheckEntry(platform::ReadOnlyFile& file, const LocalHeader& header,
                        std::uint64_t nextHeader, const DataSink& sink,
                        const StreamControl& control) {
  CheckedEntry e;
  e.header = header;
  if ((header.flags & kFlagEncrypted) ||
      (header.method != kMethodStored && header.method != kMethodDeflate)) {
    CheckOpaque(file, e);
  } else if (header.method == kMethodStored) {
    CheckStored(file, nextHeader, sink, control, e);
  } else {
    CheckDeflated(file, sink, control, e);
  }
  return e;
}

}  // namespace recover

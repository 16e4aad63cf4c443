#include "recover/EntryCheck.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <optional>

#include "recover/DataStart.h"
#include "recover/DeflateSalvage.h"
#include "recover/Descriptor.h"
#include "recover/StoredEnd.h"
#include "scan/ZipFormat.h"

namespace recover {

using namespace zipformat;
namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
// What looking at one descriptor signature costs the search budget: a read
// of a few bytes, counted like a small block.
constexpr std::uint64_t kDescriptorLookCost = 4096;

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08" PRIx32, value);
  return text;
}

std::string CrcMismatch(std::uint32_t measured, std::uint32_t declared) {
  return "CRC-32 mismatch: the data gives " + Hex32(measured) + ", the archive says " +
         Hex32(declared);
}

// Bit 3 with no sizes in the header: the header vouches for nothing.
bool SizesDeferred(const LocalHeader& h) {
  return (h.flags & kFlagDescriptor) != 0 && h.compressedSize == 0 && h.uncompressedSize == 0;
}

std::optional<std::uint32_t> HeaderCrc(const LocalHeader& h) {
  if (SizesDeferred(h)) return std::nullopt;
  return h.crc;
}

bool Stopped(const StreamControl& control) {
  return control.running && control.running->load() == 0;
}

// True when offset is where a record or the file begins or ends: data that
// ends there ends where the archive's layout says it does.
bool IsBoundary(platform::ReadOnlyFile& file, const Evidence& evidence, std::uint64_t offset) {
  if (offset == file.Length()) return true;
  if (evidence.signatures == nullptr) return false;
  const auto& h = evidence.signatures->headers;
  const auto& d = evidence.signatures->descriptors;
  return std::binary_search(h.begin(), h.end(), offset) ||
         std::binary_search(d.begin(), d.end(), offset);
}

bool TakeBudget(const Evidence& evidence, std::uint64_t bytes) {
  return evidence.budget == nullptr || evidence.budget->Take(bytes);
}

void SetVerified(CheckedEntry& e, std::uint32_t crc, std::uint64_t compressed,
                 std::uint64_t uncompressed, std::uint64_t descriptorLength) {
  e.state = EntryState::kVerified;
  e.reason.clear();
  e.crc = crc;
  e.compressedSize = compressed;
  e.uncompressedSize = uncompressed;
  e.bytesRecovered = uncompressed;
  e.dataEnd = e.header.dataOffset + compressed;
  e.extentEnd = e.dataEnd + descriptorLength;
}

// Sets the state for a stream that did not run to its end; false when it did.
bool Unfinished(const StreamResult& r, CheckedEntry& e) {
  e.bytesRecovered = r.produced;
  e.dataEnd = e.header.dataOffset + r.compressedRead;
  e.state = EntryState::kDamaged;
  switch (r.end) {
    case StreamEnd::kStopped:
      e.stopped = true;
      e.reason = "stopped";
      return true;
    case StreamEnd::kTruncated:
      e.reason = "the data is cut short by the end of the file";
      return true;
    case StreamEnd::kCorrupt:
      e.reason = "the deflate data is corrupt (" + r.detail + ")";
      return true;
    case StreamEnd::kTooLarge:
      e.reason = "the data expands beyond its declared size";
      return true;
    case StreamEnd::kComplete:
      break;
  }
  return false;
}

// Length of a signed descriptor at offset that repeats crc, else 0.
std::uint64_t SignedDescriptorLength(platform::ReadOnlyFile& file, std::uint64_t offset,
                                     std::uint32_t crc) {
  const auto d = ReadSignedDescriptor(file, offset);
  return d && d->crc == crc ? d->length : 0;
}

// A complete deflate stream: verified by a descriptor that matches what was
// measured, or by the header's CRC-32 whatever its sizes say.
void JudgeDeflated(platform::ReadOnlyFile& file, const StreamResult& r, CheckedEntry& e) {
  const LocalHeader& h = e.header;
  const std::uint64_t end = h.dataOffset + r.compressedRead;
  if (auto d = MatchDescriptor(file, end, r.crc, r.compressedRead, r.produced)) {
    SetVerified(e, r.crc, r.compressedRead, r.produced, d->length);
    return;
  }
  const std::optional<std::uint32_t> headerCrc = HeaderCrc(h);
  if (headerCrc && *headerCrc == r.crc) {
    SetVerified(e, r.crc, r.compressedRead, r.produced, SignedDescriptorLength(file, end, r.crc));
    return;
  }
  e.state = EntryState::kDamaged;
  e.bytesRecovered = r.produced;
  e.dataEnd = end;
  e.crc = h.crc;
  e.compressedSize = h.compressedSize;
  e.uncompressedSize = h.uncompressedSize;
  if (auto s = ReadSignedDescriptor(file, end)) {
    e.reason = CrcMismatch(r.crc, s->crc);
  } else if (!headerCrc) {
    e.reason = "no data descriptor matches the data (CRC-32 " + Hex32(r.crc) + ", " +
               std::to_string(r.produced) + " bytes)";
  } else {
    e.reason = CrcMismatch(r.crc, *headerCrc);
  }
}

// Decodes without output and judges; the verdict decides what may be written.
CheckedEntry TrialDeflated(platform::ReadOnlyFile& file, const CheckedEntry& e,
                           const StreamControl& control, StreamResult* result) {
  CheckedEntry trial = e;
  *result = StreamDeflated(file, e.header.dataOffset, kNoLimit, nullptr, control);
  if (!Unfinished(*result, trial)) JudgeDeflated(file, *result, trial);
  return trial;
}

void CheckDeflated(platform::ReadOnlyFile& file, const EntryOutput& output,
                   const StreamControl& control, CheckedEntry& e) {
  const LocalHeader& h = e.header;
  StreamResult r;
  if (!output.write) {
    r = StreamDeflated(file, h.dataOffset, kNoLimit, nullptr, control);
  } else if (SizesDeferred(h)) {
    // Nothing declares a size to bound the output by: learn whether the data
    // verifies before anything is written.
    StreamResult probe;
    const CheckedEntry trial = TrialDeflated(file, e, control, &probe);
    if (trial.stopped) {
      e = trial;
      e.bytesRecovered = 0;
      return;
    }
    const bool verified = trial.state == EntryState::kVerified;
    r = StreamDeflated(file, h.dataOffset, verified ? probe.produced : kExpansionMargin,
                       output.write, control);
  } else {
    const std::uint64_t limit = std::min(h.uncompressedSize, kNoLimit - kExpansionMargin);
    r = StreamDeflated(file, h.dataOffset, limit + kExpansionMargin, output.write, control);
    if (r.end == StreamEnd::kTooLarge) {
      // The size field may be what is wrong: the whole stream is written
      // only when its CRC-32 vouches for it.
      StreamResult probe;
      const CheckedEntry trial = TrialDeflated(file, e, control, &probe);
      if (trial.state == EntryState::kVerified) {
        output.restart();
        r = StreamDeflated(file, h.dataOffset, probe.produced, output.write, control);
      }
    }
  }
  if (Unfinished(r, e)) return;
  JudgeDeflated(file, r, e);
}

void CheckStored(platform::ReadOnlyFile& file, const Evidence& evidence, const EntryOutput& output,
                 const StreamControl& control, CheckedEntry& e) {
  const LocalHeader& h = e.header;
  const bool deferred = SizesDeferred(h);
  StreamResult r;
  r.end = StreamEnd::kTruncated;
  if (!deferred) {
    r = StreamStored(file, h.dataOffset, h.compressedSize, output.write, control);
    if (r.end == StreamEnd::kStopped) {
      Unfinished(r, e);
      return;
    }
    if (r.end == StreamEnd::kComplete) {
      const std::uint64_t end = h.dataOffset + r.compressedRead;
      if (auto d = MatchDescriptor(file, end, r.crc, r.compressedRead, r.compressedRead)) {
        SetVerified(e, r.crc, r.compressedRead, r.compressedRead, d->length);
        return;
      }
      if (r.crc == h.crc) {
        SetVerified(e, r.crc, r.compressedRead, r.compressedRead,
                    SignedDescriptorLength(file, end, r.crc));
        return;
      }
    }
  }
  // The header's length is wrong or missing: the first boundary whose CRC-32
  // confirms the bytes before it ends the data.
  if (auto end = FindStoredEnd(file, h.dataOffset, HeaderCrc(h), evidence, control)) {
    if (output.write) {
      output.restart();
      const StreamResult again =
          StreamStored(file, h.dataOffset, end->length, output.write, control);
      if (Unfinished(again, e)) return;
    }
    SetVerified(e, end->crc, end->length, end->length, end->descriptorLength);
    return;
  }
  if (Stopped(control)) {
    e.stopped = true;
    e.state = EntryState::kDamaged;
    e.reason = "stopped";
    return;
  }
  if (deferred) {
    e.state = EntryState::kSkipped;
    e.reason = "stored data of unknown length (nothing after it confirms where it ends)";
    return;
  }
  e.crc = h.crc;
  e.compressedSize = h.compressedSize;
  e.uncompressedSize = h.uncompressedSize;
  e.state = EntryState::kDamaged;
  const std::uint64_t declaredEnd = h.dataOffset + r.compressedRead;
  if (r.end == StreamEnd::kComplete && IsBoundary(file, evidence, declaredEnd)) {
    // The data ends where the sizes say: only the CRC-32 disagrees, and the
    // bytes are kept as doubtful.
    e.reason = CrcMismatch(r.crc, h.crc);
    e.bytesRecovered = r.produced;
    e.dataEnd = declaredEnd;
    return;
  }
  // Bytes past the next header belong to other entries.
  std::uint64_t keep = r.compressedRead;
  if (evidence.signatures != nullptr) {
    const std::uint64_t next = NextOffset(evidence.signatures->headers, h.dataOffset - 1);
    if (next != 0 && next >= h.dataOffset) keep = std::min(keep, next - h.dataOffset);
  }
  if (output.write && keep != r.compressedRead) {
    output.restart();
    r = StreamStored(file, h.dataOffset, keep, output.write, control);
  }
  e.reason = r.end == StreamEnd::kTruncated && keep == r.compressedRead &&
                     r.compressedRead < h.compressedSize
                 ? "the data is cut short by the end of the file"
                 : "CRC-32 mismatch and no boundary confirms where the data ends";
  e.bytesRecovered = r.produced;
  e.dataEnd = h.dataOffset + r.compressedRead;
}

// The first signed descriptor after the data whose compressed size equals
// its distance from the data's start.
std::optional<Descriptor> SignedDescriptorAfter(platform::ReadOnlyFile& file,
                                                const Evidence& evidence,
                                                std::uint64_t dataOffset) {
  if (evidence.signatures == nullptr) return std::nullopt;
  const auto& d = evidence.signatures->descriptors;
  for (auto at = std::lower_bound(d.begin(), d.end(), dataOffset); at != d.end(); ++at) {
    if (!TakeBudget(evidence, kDescriptorLookCost)) return std::nullopt;
    const std::uint64_t distance = *at - dataOffset;
    if (auto s = ReadSignedDescriptor(file, *at); s && s->compressedSize == distance) return s;
  }
  return std::nullopt;
}

void CheckOpaque(platform::ReadOnlyFile& file, const Evidence& evidence, CheckedEntry& e) {
  const LocalHeader& h = e.header;
  std::uint64_t descriptorLength = 0;
  if (SizesDeferred(h)) {
    const auto d = SignedDescriptorAfter(file, evidence, h.dataOffset);
    if (!d) {
      e.state = EntryState::kSkipped;
      e.reason = "its length is unknown (no signed data descriptor follows it)";
      return;
    }
    e.crc = d->crc;
    e.compressedSize = d->compressedSize;
    e.uncompressedSize = d->uncompressedSize;
    descriptorLength = d->length;
  } else {
    e.crc = h.crc;
    e.compressedSize = h.compressedSize;
    e.uncompressedSize = h.uncompressedSize;
  }
  if (file.Length() - h.dataOffset < e.compressedSize) {
    e.state = EntryState::kDamaged;
    e.reason = "the data is cut short by the end of the file";
    return;
  }
  e.state = EntryState::kNotCheckable;
  e.reason =
      (h.flags & kFlagEncrypted) ? "encrypted" : "compression method " + std::to_string(h.method);
  e.dataEnd = h.dataOffset + e.compressedSize;
  if (descriptorLength == 0 && (h.flags & kFlagDescriptor)) {
    if (auto s = ReadSignedDescriptor(file, e.dataEnd)) descriptorLength = s->length;
  }
  // Only an end that the layout confirms hides what lies before it.
  const std::uint64_t end = e.dataEnd + descriptorLength;
  e.extentEnd = IsBoundary(file, evidence, end) ? end : 0;
}

// The header's method may be what is damaged: the other one is tried, without
// output, where the header's CRC-32 can confirm it. Returns the method that
// verifies, if any.
std::optional<std::uint16_t> ProvenMethod(platform::ReadOnlyFile& file, const CheckedEntry& e,
                                          const Evidence& evidence, bool tryStored, bool tryDeflate,
                                          const StreamControl& control) {
  const LocalHeader& h = e.header;
  // A zero CRC-32 is what empty data and headers that defer it give: it
  // confirms nothing.
  if (!HeaderCrc(h) || h.crc == 0 || Stopped(control)) return std::nullopt;
  if (tryDeflate) {
    CheckedEntry trial = e;
    trial.header.method = kMethodDeflate;
    StreamResult r;
    if (TrialDeflated(file, trial, control, &r).state == EntryState::kVerified) {
      return kMethodDeflate;
    }
  }
  if (tryStored && h.dataOffset <= file.Length() &&
      h.compressedSize <= file.Length() - h.dataOffset && TakeBudget(evidence, h.compressedSize)) {
    const StreamResult r = StreamStored(file, h.dataOffset, h.compressedSize, nullptr, control);
    if (r.end == StreamEnd::kComplete && r.crc == h.crc) return kMethodStored;
  }
  return std::nullopt;
}

void CheckByMethod(platform::ReadOnlyFile& file, const Evidence& evidence,
                   const EntryOutput& output, const StreamControl& control, CheckedEntry& e) {
  if (e.header.method == kMethodStored) {
    CheckStored(file, evidence, output, control, e);
  } else {
    CheckDeflated(file, output, control, e);
    SalvageDeflated(file, evidence, output, control, e);
  }
}

// The entry as its header places it: by the declared method, else by the
// other one where the header's CRC-32 proves it.
CheckedEntry CheckAsPlaced(platform::ReadOnlyFile& file, const LocalHeader& header,
                           const Evidence& evidence, const EntryOutput& output,
                           const StreamControl& control) {
  CheckedEntry e;
  e.header = header;
  if (header.flags & kFlagEncrypted) {
    CheckOpaque(file, evidence, e);
    return e;
  }
  const bool known = header.method == kMethodStored || header.method == kMethodDeflate;
  if (known) {
    CheckByMethod(file, evidence, output, control, e);
    if (e.state == EntryState::kVerified || e.stopped) return e;
  }
  const auto proven = ProvenMethod(file, e, evidence, header.method != kMethodStored,
                                   header.method != kMethodDeflate, control);
  if (!proven) {
    if (!known) CheckOpaque(file, evidence, e);
    return e;
  }
  CheckedEntry again;
  again.header = header;
  again.header.method = *proven;
  if (output.write && output.restart) output.restart();
  CheckByMethod(file, evidence, output, control, again);
  return again;
}

}  // namespace

CheckedEntry CheckEntry(platform::ReadOnlyFile& file, const LocalHeader& header,
                        const Evidence& evidence, const EntryOutput& output,
                        const StreamControl& control) {
  CheckedEntry e = CheckAsPlaced(file, header, evidence, output, control);
  if (e.state == EntryState::kVerified || e.state == EntryState::kNotCheckable || e.stopped) {
    return e;
  }
  // The name or extra field length may be what is damaged.
  const std::optional<LocalHeader> moved = FindDataStart(file, e.header, evidence, control);
  if (!moved) return e;
  if (output.write && output.restart) output.restart();
  return CheckAsPlaced(file, *moved, evidence, output, control);
}

}  // namespace recover

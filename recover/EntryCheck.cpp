#include "recover/EntryCheck.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <optional>

#include "recover/CentralFields.h"
#include "recover/DataStart.h"
#include "recover/DeflateSalvage.h"
#include "recover/Descriptor.h"
#include "recover/MethodStream.h"
#include "recover/Neighbour.h"
#include "recover/OpaqueExtent.h"
#include "recover/StoredEnd.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;
namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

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

// Output bound of deflated data that cannot be verified.
std::uint64_t DeflateOutputLimit(const LocalHeader& h) {
  if (SizesDeferred(h)) return kExpansionMargin;
  return std::min(h.uncompressedSize, kNoLimit - kExpansionMargin) + kExpansionMargin;
}

void SetVerified(CheckedEntry& e, std::uint32_t crc, std::uint64_t compressed,
                 std::uint64_t uncompressed, std::uint64_t descriptorLength) {
  e.state = EntryState::kVerified;
  e.reason.clear();
  e.crc = crc;
  e.compressedSize = compressed;
  e.uncompressedSize = uncompressed;
  e.bytesRecovered = uncompressed;
  e.bytesKnown = uncompressed;
  e.dataEnd = e.header.dataOffset + compressed;
  e.extentEnd = e.dataEnd + descriptorLength;
}

// Sets the state for a stream that did not run to its end; false when it did.
// Only data cut short shows where it went wrong: a decoder refuses damaged
// data some way past the damage, and output past a declared size may be
// wrong from anywhere before it. Of damaged data, only blocks whose own
// check passed are known.
bool Unfinished(const StreamResult& r, CheckedEntry& e) {
  e.bytesRecovered = r.produced;
  e.bytesKnown = r.end == StreamEnd::kTruncated ? r.produced
                 : r.end == StreamEnd::kCorrupt ? r.proven
                                                : 0;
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
      e.reason = "the " + MethodName(e.header.method) + " data is corrupt (" + r.detail + ")";
      if (r.proven > 0) e.reason += "; the blocks before the damage each passed their own check";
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
  // A complete stream whose CRC-32 is the one declared for it is the data,
  // whatever sizes the header or the descriptor after it give.
  const std::uint64_t signedLength = SignedDescriptorLength(file, end, r.crc);
  if ((headerCrc && *headerCrc == r.crc) || signedLength != 0) {
    SetVerified(e, r.crc, r.compressedRead, r.produced, signedLength);
    return;
  }
  e.state = EntryState::kDamaged;
  e.bytesRecovered = r.produced;
  // Decoded to its end, the stream shows no damage: the CRC-32 alone says
  // there is some, and not where, so none of the bytes is known good.
  e.bytesKnown = 0;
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
  *result = StreamCompressed(file, e.header, kNoLimit, nullptr, control);
  if (!Unfinished(*result, trial)) JudgeDeflated(file, *result, trial);
  return trial;
}

void CheckDeflated(platform::ReadOnlyFile& file, const EntryOutput& output,
                   const StreamControl& given, CheckedEntry& e) {
  const LocalHeader& h = e.header;
  StreamControl control = given;
  if (!SizesDeferred(h)) {
    control.declaredInput = h.compressedSize;
    control.declaredOutput = h.uncompressedSize;
    control.declaredCrc = h.crc;
  }
  StreamResult r;
  if (!output.write) {
    r = StreamCompressed(file, h, kNoLimit, nullptr, control);
  } else if (SizesDeferred(h)) {
    // Nothing declares a size to bound the output by: learn whether the data
    // verifies before anything is written.
    StreamResult probe;
    const CheckedEntry trial = TrialDeflated(file, e, control, &probe);
    if (trial.stopped) {
      e = trial;
      e.bytesRecovered = 0;
      e.bytesKnown = 0;
      return;
    }
    const bool verified = trial.state == EntryState::kVerified;
    r = StreamCompressed(file, h, verified ? probe.produced : kExpansionMargin, output.write,
                         control);
  } else {
    r = StreamCompressed(file, h, DeflateOutputLimit(h), output.write, control);
    if (r.end == StreamEnd::kTooLarge) {
      // The size field may be what is wrong: the whole stream is written
      // only when its CRC-32 vouches for it.
      StreamResult probe;
      const CheckedEntry trial = TrialDeflated(file, e, control, &probe);
      if (trial.state == EntryState::kVerified) {
        output.restart();
        r = StreamCompressed(file, h, probe.produced, output.write, control);
      }
    }
  }
  if (Unfinished(r, e)) return;
  JudgeDeflated(file, r, e);
}

// Declared size 0 and CRC-32 0: what an empty entry gives, and what a
// zeroed header gives too.
bool ClaimsEmpty(const LocalHeader& h) {
  return h.compressedSize == 0 && h.uncompressedSize == 0 && h.crc == 0;
}

// Ends stored data where the search found its end: verified when the CRC-32
// confirms it, else damaged with the extent its descriptor's sizes give.
void TakeStoredEnd(platform::ReadOnlyFile& file, const StoredEnd& end, const EntryOutput& output,
                   const StreamControl& control, CheckedEntry& e) {
  if (output.write) {
    output.restart();
    const StreamResult again =
        StreamStored(file, e.header.dataOffset, end.length, output.write, control);
    if (Unfinished(again, e)) return;
  }
  SetVerified(e, end.crc, end.length, end.length, end.descriptorLength);
  if (end.crcConfirmed) return;
  e.state = EntryState::kDamaged;
  e.reason = CrcMismatch(end.crc, end.declaredCrc);
}

void CheckStored(platform::ReadOnlyFile& file, const Evidence& evidence, const EntryOutput& output,
                 const StreamControl& control, CheckedEntry& e) {
  const LocalHeader& h = e.header;
  const bool deferred = SizesDeferred(h);
  const bool claimsEmpty = ClaimsEmpty(h);
  // Empty only where its data ends before it begins: at an empty descriptor
  // followed by a boundary, or, without flag bit 3, at a boundary. With bit 3
  // and no descriptor, the data may itself begin with a header (an archive
  // stored in this one): its end is looked for first.
  const bool emptyAtBoundary = claimsEmpty && IsBoundary(file, evidence, h.dataOffset);
  if (claimsEmpty) {
    std::uint64_t descriptorLength = 0;
    for (std::uint64_t length : {kSignatureSize + kDescriptorFields64Size, kDescriptorFields64Size,
                                 kSignatureSize + kDescriptorFieldsSize, kDescriptorFieldsSize}) {
      if (IsBoundary(file, evidence, h.dataOffset + length) &&
          MatchDescriptorOfLength(file, h.dataOffset, length, 0, 0, 0)) {
        descriptorLength = length;
        break;
      }
    }
    if (descriptorLength != 0 || (emptyAtBoundary && !deferred)) {
      SetVerified(e, 0, 0, 0, descriptorLength);
      return;
    }
  }
  StreamResult r;
  r.end = StreamEnd::kTruncated;
  if (!deferred && !claimsEmpty) {
    r = StreamStored(file, h.dataOffset, h.compressedSize, output.write, control);
    if (r.end == StreamEnd::kStopped) {
      Unfinished(r, e);
      return;
    }
    const std::uint64_t declaredEnd = h.dataOffset + r.compressedRead;
    if (r.end == StreamEnd::kComplete) {
      if (auto d = MatchDescriptor(file, declaredEnd, r.crc, r.compressedRead, r.compressedRead)) {
        SetVerified(e, r.crc, r.compressedRead, r.compressedRead, d->length);
        return;
      }
      if (r.crc == h.crc) {
        SetVerified(e, r.crc, r.compressedRead, r.compressedRead,
                    SignedDescriptorLength(file, declaredEnd, r.crc));
        return;
      }
    }
    // Stored data is as long as it was: where the two sizes differ, the
    // uncompressed one may be the one that is right. The read is a search,
    // charged before it runs.
    const std::uint64_t available = h.dataOffset < file.Length() ? file.Length() - h.dataOffset : 0;
    if (h.uncompressedSize != h.compressedSize && h.uncompressedSize != 0 &&
        h.uncompressedSize <= available && TakeBudget(evidence, h.uncompressedSize)) {
      const StreamResult u = StreamStored(file, h.dataOffset, h.uncompressedSize, nullptr, control);
      if (u.end == StreamEnd::kComplete && u.crc == h.crc) {
        if (output.write) {
          output.restart();
          const StreamResult again =
              StreamStored(file, h.dataOffset, u.compressedRead, output.write, control);
          if (Unfinished(again, e)) return;
        }
        const std::uint64_t end = h.dataOffset + u.compressedRead;
        SetVerified(e, u.crc, u.compressedRead, u.compressedRead,
                    SignedDescriptorLength(file, end, u.crc));
        return;
      }
    }
    if (r.end == StreamEnd::kComplete && IsBoundary(file, evidence, declaredEnd)) {
      // The data ends where the sizes say: only the CRC-32 disagrees, and the
      // bytes are kept as doubtful. Where both sizes agree on that end, what
      // lies within it (an archive stored in this one) is this entry's.
      e.crc = h.crc;
      e.compressedSize = h.compressedSize;
      e.uncompressedSize = h.uncompressedSize;
      e.state = EntryState::kDamaged;
      e.reason = CrcMismatch(r.crc, h.crc);
      e.bytesRecovered = r.produced;
      e.bytesKnown = r.produced;
      e.dataEnd = declaredEnd;
      if (h.compressedSize == h.uncompressedSize) e.extentEnd = declaredEnd;
      return;
    }
  }
  // The header's length is wrong or missing: the first boundary whose CRC-32
  // confirms the bytes before it ends the data. A CRC-32 of 0 confirms nothing.
  const std::optional<std::uint32_t> expected =
      HeaderCrc(h) && h.crc != 0 ? HeaderCrc(h) : std::nullopt;
  if (auto end = FindStoredEnd(file, h.dataOffset, expected, evidence, control)) {
    TakeStoredEnd(file, *end, output, control, e);
    return;
  }
  if (emptyAtBoundary && !Stopped(control)) {
    SetVerified(e, 0, 0, 0, 0);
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
  // Bytes past the next header belong to other entries; a header that
  // claims no data at all is bounded by the margin alone.
  std::uint64_t keep = claimsEmpty ? kExpansionMargin : r.compressedRead;
  if (evidence.signatures != nullptr) {
    const std::uint64_t next = NextOffset(evidence.signatures->headers, h.dataOffset - 1);
    if (next != 0 && next >= h.dataOffset) keep = std::min(keep, next - h.dataOffset);
  }
  if (claimsEmpty || (output.write && keep != r.compressedRead)) {
    if (output.write) output.restart();
    r = StreamStored(file, h.dataOffset, keep, output.write, control);
  }
  if (claimsEmpty) {
    e.reason = "its header declares no data, but no boundary follows it";
  } else {
    e.reason = r.end == StreamEnd::kTruncated && keep == r.compressedRead &&
                       r.compressedRead < h.compressedSize
                   ? "the data is cut short by the end of the file"
                   : "CRC-32 mismatch and no boundary confirms where the data ends";
  }
  e.bytesRecovered = r.produced;
  e.bytesKnown = r.produced;
  e.dataEnd = h.dataOffset + r.compressedRead;
}

// The first signed descriptor after the data whose compressed size equals
// its distance from the data's start.
void CheckOpaque(platform::ReadOnlyFile& file, const Evidence& evidence, CheckedEntry& e) {
  const LocalHeader& h = e.header;
  const std::optional<OpaqueExtent> x = FindOpaqueExtent(file, evidence, h);
  if (!x) {
    e.state = EntryState::kSkipped;
    e.reason = "its length is unknown (no descriptor, central record or later record delimits it)";
    return;
  }
  e.crc = x->crc;
  e.compressedSize = x->compressedSize;
  e.uncompressedSize = x->uncompressedSize;
  if (file.Length() - h.dataOffset < e.compressedSize) {
    e.state = EntryState::kDamaged;
    e.reason = "the data is cut short by the end of the file";
    return;
  }
  e.state = EntryState::kNotCheckable;
  e.reason =
      (h.flags & kFlagEncrypted) ? "encrypted" : "compression method " + std::to_string(h.method);
  if (!x->caveat.empty()) e.reason += "; " + x->caveat;
  e.dataEnd = h.dataOffset + e.compressedSize;
  // Only an end that the layout confirms hides what lies before it.
  e.extentEnd = x->confirmed ? e.dataEnd + x->descriptorLength : 0;
}

// Whether h's data, decoded as method, gives the header's CRC-32: the data
// as long as the header declares, with the margin, and what the trial may
// read is charged before it runs.
bool DecodesAs(platform::ReadOnlyFile& file, const LocalHeader& h, std::uint16_t method,
               const Evidence& evidence, const StreamControl& control) {
  if (h.dataOffset > file.Length()) return false;
  const std::uint64_t reach =
      std::min(file.Length() - h.dataOffset,
               std::min(h.compressedSize, kNoLimit - kExpansionMargin) + kExpansionMargin);
  if (!TakeBudget(evidence, reach)) return false;
  StreamControl bounded = control;
  bounded.sourceEnd = h.dataOffset + reach;
  LocalHeader as = h;
  as.method = method;
  const StreamResult r = StreamCompressed(file, as, DeflateOutputLimit(h), nullptr, bounded);
  return r.end == StreamEnd::kComplete && r.crc == h.crc;
}

// The header's method may be what is damaged: deflate, the method whose
// signature opens the data, or stored is tried, without output, where the
// header's CRC-32 can confirm it. Returns the method that verifies, if any.
std::optional<std::uint16_t> ProvenMethod(platform::ReadOnlyFile& file, const CheckedEntry& e,
                                          const Evidence& evidence, bool tryStored, bool tryDeflate,
                                          const StreamControl& control) {
  const LocalHeader& h = e.header;
  // A zero CRC-32 is what empty data and headers that defer it give: it
  // confirms nothing.
  if (!HeaderCrc(h) || h.crc == 0 || Stopped(control)) return std::nullopt;
  if (tryDeflate && DecodesAs(file, h, kMethodDeflate, evidence, control)) return kMethodDeflate;
  const std::optional<std::uint16_t> bySignature = MethodBySignature(file, h.dataOffset);
  if (bySignature && *bySignature != h.method &&
      DecodesAs(file, h, *bySignature, evidence, control)) {
    return bySignature;
  }
  if (tryStored && h.dataOffset <= file.Length() &&
      h.compressedSize <= file.Length() - h.dataOffset && TakeBudget(evidence, h.compressedSize)) {
    const StreamResult r = StreamStored(file, h.dataOffset, h.compressedSize, nullptr, control);
    if (r.end == StreamEnd::kComplete && r.crc == h.crc) return kMethodStored;
  }
  return std::nullopt;
}

// e comes with its header alone.
void CheckByMethod(platform::ReadOnlyFile& file, const Evidence& evidence,
                   const EntryOutput& output, const StreamControl& control, CheckedEntry& e) {
  if (e.header.method == kMethodStored) {
    CheckStored(file, evidence, output, control, e);
  } else {
    CheckDeflated(file, output, control, e);
    if (SalvageDeflated(file, evidence, output, control, e) == SalvageEnd::kWriteAgain) {
      // The salvage's tail was refused only once it was written.
      output.restart();
      CheckedEntry again;
      again.header = std::move(e.header);
      e = std::move(again);
      CheckDeflated(file, output, control, e);
    }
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
  const bool known = header.method == kMethodStored || DecodesMethod(header.method);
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

// The entry on its own, without regard to its neighbours.
CheckedEntry CheckOnItsOwn(platform::ReadOnlyFile& file, const LocalHeader& header,
                           const Evidence& evidence, const EntryOutput& output,
                           const StreamControl& control) {
  CheckedEntry e = CheckAsPlaced(file, header, evidence, output, control);
  if (e.state == EntryState::kVerified || e.stopped) return e;
  // A central record may hold the fields damaged here (a damaged method makes
  // the entry look not checkable). Its reading is taken only when the data
  // verifies with it, which a trial without output tells.
  if (evidence.witness && !(header.flags & kFlagEncrypted)) {
    for (const LocalHeader& reading : CentralReadings(file, header, *evidence.witness)) {
      CheckedEntry trial;
      trial.header = reading;
      if (!ProvenMethod(file, trial, evidence, reading.method == kMethodStored,
                        reading.method == kMethodDeflate, control)) {
        continue;
      }
      if (output.write && output.restart) output.restart();
      return CheckAsPlaced(file, reading, evidence, output, control);
    }
  }
  if (e.state == EntryState::kNotCheckable) return e;
  // The name or extra field length may be what is damaged.
  const std::optional<LocalHeader> moved = FindDataStart(file, e.header, evidence, control);
  if (!moved) return e;
  if (output.write && output.restart) output.restart();
  return CheckAsPlaced(file, *moved, evidence, output, control);
}

// The entry's own budget: what its searches may read however the rest of the
// archive fares.
CheckedEntry CheckWithOwnBudget(platform::ReadOnlyFile& file, const LocalHeader& header,
                                const Evidence& evidence, const EntryOutput& output,
                                const StreamControl& control) {
  const std::uint64_t after =
      header.dataOffset < file.Length() ? file.Length() - header.dataOffset : 0;
  SearchBudget own(EntryBudgetFor(
      SizesDeferred(header) ? 0 : std::max(header.compressedSize, header.uncompressedSize), after));
  Evidence mine = evidence;
  mine.entryBudget = &own;
  return CheckOnItsOwn(file, header, mine, output, control);
}

// Of a damaged entry written again up to a cut: a stored entry's bytes are
// its own. Deflated data that our salvage's walk found no damage in before
// the next header is taken as cut short there; a salvage keeps its known
// prefix, which the plain decode repeats; other methods show nothing more
// than before.
std::uint64_t KnownAfterCut(const CheckedEntry& e, const StreamResult& cut) {
  const std::uint16_t method = e.header.method;
  if (method == kMethodStored) return cut.produced;
  if (e.salvage) return std::min(e.salvage->knownPrefix, cut.produced);
  if (method == kMethodDeflate && cut.end == StreamEnd::kTruncated) return cut.produced;
  return std::min(e.bytesKnown, cut.produced);
}

// Damaged data that ran on past the next entry's header when that entry
// verifies: cut where it begins, and what was written is written again up to
// there.
void CutAtNeighbour(platform::ReadOnlyFile& file, const Evidence& evidence,
                    const EntryOutput& output, const StreamControl& control, CheckedEntry& e) {
  const std::uint64_t cut =
      FirstVerifiedNeighbour(evidence, e.header.dataOffset, e.dataEnd, [&](std::uint64_t at) {
        LocalHeader next;
        if (!ReadLocalHeader(file, at, next, nullptr)) return false;
        return CheckWithOwnBudget(file, next, evidence, {}, control).state == EntryState::kVerified;
      });
  if (cut == 0) return;
  StreamControl bounded = control;
  bounded.sourceEnd = cut;
  const LocalHeader& h = e.header;
  if (output.write) {
    output.restart();
    const StreamResult r =
        h.method == kMethodStored
            ? StreamStored(file, h.dataOffset, cut - h.dataOffset, output.write, bounded)
            : StreamCompressed(file, h, DeflateOutputLimit(h), output.write, bounded);
    if (r.end == StreamEnd::kStopped) {
      e.stopped = true;
      e.reason = "stopped";
      return;
    }
    e.bytesRecovered = r.produced;
    e.bytesKnown = KnownAfterCut(e, r);
    // The output is now the plain decode up to the cut, no longer the salvage.
    e.salvage.reset();
  }
  e.dataEnd = cut;
  e.reason += "; cut where the next entry, which verifies, begins";
}

}  // namespace

CheckedEntry CheckEntry(platform::ReadOnlyFile& file, const LocalHeader& header,
                        const Evidence& evidence, const EntryOutput& output,
                        const StreamControl& control) {
  CheckedEntry e = CheckWithOwnBudget(file, header, evidence, output, control);
  if (e.state == EntryState::kVerified && evidence.witness) {
    const std::string name = CentralNameFor(e.header, e.crc, *evidence.witness);
    if (!name.empty()) e.header.name = name;
  }
  // An extent the layout confirmed holds what lies within it; any other
  // damaged extent gives way to the entries after it.
  if (e.state == EntryState::kDamaged && e.extentEnd == 0 && !e.stopped) {
    CutAtNeighbour(file, evidence, output, control, e);
  }
  return e;
}

}  // namespace recover

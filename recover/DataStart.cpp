#include "recover/DataStart.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recover/Crc32.h"
#include "recover/MethodStream.h"
#include "recover/StreamOpening.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;

namespace {

// The farthest a name and an extra field can put the data from the fixed
// part of the header.
constexpr std::uint64_t kLongestVariablePart = 2 * std::uint64_t{kZip64Marker16};
// Input a trial start must decode without error before it is decoded whole.
constexpr std::size_t kProbeInput = 4096;
// Descriptor layouts that may sit between stored data and the next header:
// none, without or with signature, 32- or 64-bit sizes.
constexpr std::uint64_t kTrailerLengths[] = {
    0,
    kDescriptorFieldsSize,
    kSignatureSize + kDescriptorFieldsSize,
    kDescriptorFields64Size,
    kSignatureSize + kDescriptorFields64Size,
};

enum class Probe {
  kRefused,    // the decoder refused the data, or it ends with the file
  kEnded,      // the stream ended within the probe; crc says whether it matches
  kPlausible,  // decoding went on without error through the whole probe
};

// One decoder reset for every start tried.
class InflateProbe {
 public:
  InflateProbe() { ready_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
  ~InflateProbe() {
    if (ready_) inflateEnd(&z_);
  }
  InflateProbe(const InflateProbe&) = delete;
  InflateProbe& operator=(const InflateProbe&) = delete;

  // data holds size bytes from the start tried; moreInFile says whether the
  // file goes on after them. *work: the bytes the decoder read and wrote.
  Probe Run(const std::uint8_t* data, std::size_t size, bool moreInFile, std::uint32_t* crc,
            std::uint64_t* work) {
    *work = 0;
    if (!ready_ || inflateReset(&z_) != Z_OK) return Probe::kRefused;
    const std::size_t fed = std::min(size, kProbeInput);
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(fed);
    *crc = 0;
    for (;;) {
      z_.next_out = output_.data();
      z_.avail_out = static_cast<uInt>(output_.size());
      const int status = inflate(&z_, Z_NO_FLUSH);
      const uInt produced = static_cast<uInt>(output_.size() - z_.avail_out);
      *crc = Crc32(*crc, output_.data(), produced);
      *work = fed - z_.avail_in + z_.total_out;
      if (status == Z_STREAM_END) return Probe::kEnded;
      if (status == Z_OK) continue;
      if (status == Z_BUF_ERROR && z_.avail_in == 0) {
        const bool probeFull = fed == kProbeInput && (size > fed || moreInFile);
        return probeFull ? Probe::kPlausible : Probe::kRefused;
      }
      return Probe::kRefused;
    }
  }

 private:
  z_stream z_{};
  bool ready_ = false;
  std::vector<std::uint8_t> output_ = std::vector<std::uint8_t>(64 * 1024);
};

bool Stopped(const StreamControl& control) {
  return control.running && control.running->load() == 0;
}

bool Take(const Evidence& evidence, std::uint64_t bytes) { return TakeBudget(evidence, bytes); }

// The bytes from first to end (fewer where the file ends), paid for.
std::optional<std::vector<std::uint8_t>> ReadTrialSpan(platform::ReadOnlyFile& file,
                                                       std::uint64_t first, std::uint64_t end,
                                                       const Evidence& evidence) {
  if (!Take(evidence, end - first)) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end - first));
  bytes.resize(file.ReadAt(first, bytes.data(), bytes.size()));
  return bytes;
}

// What a trial decode may give: the declared size and a little more, so that
// data running on past it shows.
std::uint64_t TrialOutputLimit(const LocalHeader& header) {
  return std::min(header.uncompressedSize, ~std::uint64_t{0} - kProbeInput) + kProbeInput;
}

// first..last: the starts two lengths can give, last excluded.
std::optional<std::uint64_t> DeflatedStart(platform::ReadOnlyFile& file, const LocalHeader& header,
                                           std::uint64_t first, std::uint64_t last,
                                           const Evidence& evidence, const StreamControl& control) {
  const std::optional<std::vector<std::uint8_t>> read =
      ReadTrialSpan(file, first, std::min(file.Length(), last + kProbeInput), evidence);
  if (!read) return std::nullopt;
  const std::vector<std::uint8_t>& bytes = *read;
  const bool moreInFile = first + bytes.size() < file.Length();
  InflateProbe probe;
  // Each start tried costs what the decoder read and wrote for it.
  bool budgetLeft = true;
  auto probeAt = [&](std::uint64_t start, std::uint32_t* crc) {
    const std::size_t at = static_cast<std::size_t>(start - first);
    if (at >= bytes.size()) return Probe::kRefused;
    std::uint64_t work = 0;
    const Probe found = probe.Run(bytes.data() + at, bytes.size() - at, moreInFile, crc, &work);
    budgetLeft = Take(evidence, kSmallReadCost + work);
    return found;
  };
  std::uint32_t crc = 0;
  // A declared start whose data decodes is right: the damage is elsewhere.
  if (probeAt(header.dataOffset, &crc) != Probe::kRefused) return std::nullopt;
  for (std::uint64_t start = first; start < last; ++start) {
    if (start == header.dataOffset) continue;
    if (Stopped(control) || !budgetLeft) return std::nullopt;
    const Probe found = probeAt(start, &crc);
    if (found == Probe::kEnded && crc == header.crc) return start;
    if (found != Probe::kPlausible) continue;
    const StreamResult r = StreamDeflated(file, start, TrialOutputLimit(header), nullptr, control);
    if (!Take(evidence, r.compressedRead + r.produced)) return std::nullopt;
    if (r.end == StreamEnd::kComplete && r.crc == header.crc) return start;
  }
  return std::nullopt;
}

// Data whose method opens with a structure of its own: only the starts that
// show it are decoded whole.
std::optional<std::uint64_t> OpenedStart(platform::ReadOnlyFile& file, const LocalHeader& header,
                                         std::uint64_t first, std::uint64_t last,
                                         const Evidence& evidence, const StreamControl& control) {
  const std::optional<std::vector<std::uint8_t>> read =
      ReadTrialSpan(file, first, std::min(file.Length(), last + kLongestStreamOpening), evidence);
  if (!read) return std::nullopt;
  const std::vector<std::uint8_t>& bytes = *read;
  auto opensAt = [&](std::uint64_t start) {
    const std::size_t at = static_cast<std::size_t>(start - first);
    return at < bytes.size() && OpensStream(header.method, bytes.data() + at, bytes.size() - at);
  };
  // A declared start that opens a stream is right: the damage is elsewhere.
  if (opensAt(header.dataOffset)) return std::nullopt;
  for (std::uint64_t start = first; start < last; ++start) {
    if (!opensAt(start)) continue;
    if (Stopped(control) || !Take(evidence, kSmallReadCost)) return std::nullopt;
    LocalHeader trial = header;
    trial.dataOffset = start;
    const StreamResult r =
        StreamCompressed(file, trial, TrialOutputLimit(header), nullptr, control);
    if (!Take(evidence, r.compressedRead + r.produced)) return std::nullopt;
    if (r.end == StreamEnd::kComplete && r.crc == header.crc) return start;
  }
  return std::nullopt;
}

// Stored data of the declared size ends where the next header (or a
// descriptor before it) begins: each such end gives one start to confirm.
std::optional<std::uint64_t> StoredStart(platform::ReadOnlyFile& file, const LocalHeader& header,
                                         std::uint64_t first, std::uint64_t last,
                                         std::uint64_t nextHeader, const Evidence& evidence,
                                         const StreamControl& control) {
  const std::uint64_t boundary = nextHeader != 0 ? nextHeader : file.Length();
  for (std::uint64_t trailer : kTrailerLengths) {
    if (boundary - first < trailer + header.compressedSize) continue;
    const std::uint64_t start = boundary - trailer - header.compressedSize;
    if (start == header.dataOffset || start >= last) continue;
    if (Stopped(control) || !Take(evidence, header.compressedSize)) return std::nullopt;
    const StreamResult r = StreamStored(file, start, header.compressedSize, nullptr, control);
    if (r.end == StreamEnd::kComplete && r.crc == header.crc) return start;
  }
  return std::nullopt;
}

// The split of the bytes before the data into name and extra field: one of
// the two declared lengths is taken as right, the one whose extra field then
// parses whole (the longer extra field when both do); without either, the
// declared name length as far as it reaches.
bool SplitVariablePart(const std::string& bytes, std::uint16_t nameLength,
                       std::uint16_t extraLength, std::uint16_t& name, std::uint16_t& extra) {
  const std::size_t total = bytes.size();
  bool found = false;
  auto consider = [&](std::size_t n, std::size_t e) {
    if (n > kZip64Marker16 || e > kZip64Marker16) return;
    if (!IsWholeExtraField(bytes.substr(n, e))) return;
    if (found && e <= extra) return;
    name = static_cast<std::uint16_t>(n);
    extra = static_cast<std::uint16_t>(e);
    found = true;
  };
  if (extraLength <= total) consider(total - extraLength, extraLength);
  if (nameLength <= total) consider(nameLength, total - nameLength);
  if (found) return true;
  const std::size_t n = std::min<std::size_t>(nameLength, total);
  if (n > kZip64Marker16 || total - n > kZip64Marker16) return false;
  name = static_cast<std::uint16_t>(n);
  extra = static_cast<std::uint16_t>(total - n);
  return true;
}

}  // namespace

std::optional<LocalHeader> FindDataStart(platform::ReadOnlyFile& file, const LocalHeader& header,
                                         const Evidence& evidence, const StreamControl& control) {
  const bool sizesDeferred = (header.flags & kFlagDescriptor) != 0 && header.compressedSize == 0 &&
                             header.uncompressedSize == 0;
  // A zero CRC-32 is what empty data and deferred headers give: it confirms
  // nothing.
  if (header.crc == 0 || sizesDeferred || (header.flags & kFlagEncrypted) ||
      (header.method != kMethodStored && header.method != kMethodDeflate &&
       !HasKnownOpening(header.method))) {
    return std::nullopt;
  }
  std::uint16_t nameLength = 0;
  std::uint16_t extraLength = 0;
  if (!ReadDeclaredLengths(file, header.headerOffset, nameLength, extraLength)) {
    return std::nullopt;
  }
  const std::uint64_t first = header.headerOffset + kLocalHeaderSize;
  const std::uint64_t nextHeader =
      evidence.signatures ? NextOffset(evidence.signatures->headers, header.headerOffset) : 0;
  std::uint64_t last = std::min(first + kLongestVariablePart + 1, file.Length());
  if (nextHeader != 0) last = std::min(last, nextHeader);
  if (last <= first) return std::nullopt;

  std::optional<std::uint64_t> start;
  if (header.method == kMethodStored) {
    start = StoredStart(file, header, first, last, nextHeader, evidence, control);
  } else if (header.method == kMethodDeflate) {
    start = DeflatedStart(file, header, first, last, evidence, control);
  } else {
    start = OpenedStart(file, header, first, last, evidence, control);
  }
  if (!start) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(*start - first), '\0');
  if (file.ReadAt(first, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()) !=
      bytes.size()) {
    return std::nullopt;
  }
  std::uint16_t name = 0;
  std::uint16_t extra = 0;
  if (!SplitVariablePart(bytes, nameLength, extraLength, name, extra)) return std::nullopt;
  LocalHeader moved;
  if (!ReadLocalHeaderWithLengths(file, header.headerOffset, name, extra, moved)) {
    return std::nullopt;
  }
  moved.method = header.method;
  return moved;
}

}  // namespace recover

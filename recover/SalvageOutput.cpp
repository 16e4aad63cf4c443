#include "recover/SalvageOutput.h"

#include <algorithm>
#include <vector>

#include "recover/BitReader.h"
#include "recover/Crc32.h"
#include "recover/LostByteInference.h"
#include "recover/SalvageTail.h"
#include "recover/StatedEnd.h"
#include "recover/TailInference.h"

namespace recover {
namespace {

constexpr std::size_t kWriteChunk = 64 * 1024;

// Buffers what goes to the entry's output.
class SalvageWriter {
 public:
  // What the output holds already comes first.
  SalvageWriter(const DataSink& sink, std::uint64_t written)
      : sink_(sink), buffer_(kWriteChunk), flushed_(written) {}
  void Put(std::uint8_t byte) {
    buffer_[held_++] = byte;
    if (held_ == kWriteChunk) Flush();
  }
  void Put(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const std::size_t n = std::min(size, kWriteChunk - held_);
      std::copy(data, data + n, buffer_.begin() + static_cast<std::ptrdiff_t>(held_));
      held_ += n;
      data += n;
      size -= n;
      if (held_ == kWriteChunk) Flush();
    }
  }
  void Flush() {
    if (held_ == 0) return;
    crc_ = Crc32(crc_, buffer_.data(), held_);
    sink_(buffer_.data(), held_);
    flushed_ += held_;
    held_ = 0;
  }
  std::uint64_t written() const { return flushed_ + held_; }
  std::uint32_t crc() const { return crc_; }  // of what this writer flushed

 private:
  const DataSink& sink_;
  std::vector<std::uint8_t> buffer_;
  std::size_t held_ = 0;
  std::uint64_t flushed_ = 0;
  std::uint32_t crc_ = 0;
};

}  // namespace

SalvageWrite WriteSalvage(platform::ReadOnlyFile& file, const LocalHeader& h,
                          const SalvagePlan& plan, bool prefixKept, const DataSink& sink,
                          const StreamControl& control, SalvageReport* report) {
  SalvageWriter writer(sink, prefixKept ? plan.prefixLength : 0);
  LastBytes last;
  ContextIndex index(std::min(plan.prefixLength, kInferenceSpan) +
                     std::min(plan.tailLength, kInferenceSpan));
  std::uint64_t produced = plan.prefixLength;
  if (prefixKept) {
    last = LastBytes(plan.prefixEnd, plan.prefixLength);
    index.Add(plan.prefixEnd.data(), plan.prefixEnd.size());
  } else {
    std::uint64_t indexed = 0;
    const StreamResult prefix = StreamDeflated(
        file, h.dataOffset, plan.prefixLength,
        [&](const std::uint8_t* data, std::size_t size) {
          last.Add(data, size);
          writer.Put(data, size);
          // Only the last kInferenceSpan bytes of the prefix are learnt from.
          const std::uint64_t skip =
              indexed + kInferenceSpan >= plan.prefixLength
                  ? 0
                  : std::min<std::uint64_t>(size, plan.prefixLength - kInferenceSpan - indexed);
          index.Add(data + skip, size - static_cast<std::size_t>(skip));
          indexed += size;
        },
        control);
    if (prefix.end == StreamEnd::kStopped) return SalvageWrite::kStopped;
    produced = prefix.produced;
  }
  report->knownPrefix = produced;
  report->lostStart = h.dataOffset + plan.lostStartBit / 8;
  report->lostEnd = h.dataOffset + (plan.damage.resumeBit + 7) / 8;
  report->tailLength = plan.tailLength;
  report->placed = plan.placed;
  const std::uint64_t tailOffset = plan.placed ? plan.tailOffset : produced;
  report->tailOffset = tailOffset;

  BitReader bits(file, h.dataOffset, file.Length());
  const std::vector<std::uint32_t> window = StartWindow(last, tailOffset, plan.placed);
  LostPositions lost(kDeflateWindow);
  if (!InferLost(bits, plan, window, index, lost, control)) return SalvageWrite::kStopped;

  // The lost span; its last window's worth are the lost positions.
  for (std::uint64_t at = produced; at < tailOffset; ++at) {
    const std::uint64_t id = at + kDeflateWindow - tailOffset;
    if (at + kDeflateWindow >= tailOffset && lost.Known(static_cast<std::size_t>(id))) {
      report->inferred.Add(at, 1);
      writer.Put(lost.Value(static_cast<std::size_t>(id)));
    } else {
      report->unknown.Add(at, 1);
      writer.Put(0);
    }
  }
  std::uint64_t known = 0;
  bool witnessed = false;
  if (!DecodeTail(
          bits, plan, window,
          [&](std::uint32_t cell) {
            if (cell < kUnknownBase) {
              ++known;
              writer.Put(static_cast<std::uint8_t>(cell));
            } else if (lost.Known(cell - kUnknownBase)) {
              report->inferred.Add(writer.written(), 1);
              writer.Put(lost.Value(cell - kUnknownBase));
            } else {
              report->unknown.Add(writer.written(), 1);
              writer.Put(0);
            }
          },
          control, &witnessed)) {
    return SalvageWrite::kStopped;
  }
  if (witnessed && plan.zlibLike) return SalvageWrite::kRefused;
  writer.Flush();
  report->salvagedAfter = known;
  if (report->unknown.bytes == 0) {
    const auto crc = StatedCrc(file, h, h.dataOffset + (plan.streamEndBit + 7) / 8);
    std::uint32_t whole = writer.crc();
    if (crc && prefixKept) {
      // The kept prefix was not written again: its CRC-32 is worked out only
      // here, where a rebuilt entry needs it.
      const StreamResult prefix =
          StreamDeflated(file, h.dataOffset, plan.prefixLength, nullptr, control);
      if (prefix.end == StreamEnd::kStopped) return SalvageWrite::kStopped;
      whole = Crc32Combine(prefix.crc, whole, writer.written() - plan.prefixLength);
    }
    report->rebuilt = crc && *crc == whole;
  }
  return SalvageWrite::kWritten;
}

}  // namespace recover

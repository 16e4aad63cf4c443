#include "recover/DataStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "recover/Crc32.h"
#include "recover/WholeInflate.h"

namespace recover {
namespace {

constexpr std::size_t kBlockSize = 256 * 1024;
// The least output room a decode gets, however little input there is.
constexpr std::size_t kSmallestOutputBlock = 64 * 1024;
constexpr std::uint64_t kProgressStep = 1024 * 1024;
// Read beyond a declared compressed size at first, so that a size a little
// short of the stream's real end still ends it in one read.
constexpr std::uint64_t kDeclaredInputSlack = 512;

// Blocks kept per thread: archives hold many small entries, and a fresh
// block per entry would cost more than the entry itself. Each grows to the
// most a read has needed, so that a small archive allocates small.
std::uint8_t* ScratchBlock(int which, std::size_t size) {
  thread_local std::vector<std::uint8_t> blocks[2];
  if (blocks[which].size() < size) blocks[which].resize(size);
  return blocks[which].data();
}

// The block for reading up to `bytes` of input: at least one byte, so that
// a read at the end of the file says so.
std::size_t InputBlockFor(std::uint64_t bytes) {
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(bytes, 1, kBlockSize));
}

// Keeps the running CRC and length and the per-MiB progress count. The
// first `counted` bytes read were counted already, by a read of the same
// bytes before.
class Meter {
 public:
  Meter(const DataSink& sink, const StreamControl& control, StreamResult& result,
        std::uint64_t counted = 0)
      : sink_(sink), control_(control), result_(result), counted_(counted) {}
  ~Meter() {
    if (unreported_ > 0 && control_.onBytesRead) control_.onBytesRead(unreported_);
  }

  bool Stopped() const { return control_.running && control_.running->load() == 0; }

  void Read(std::uint64_t bytes) {
    const std::uint64_t again = std::min(bytes, counted_);
    counted_ -= again;
    unreported_ += bytes - again;
    if (unreported_ >= kProgressStep && control_.onBytesRead) {
      control_.onBytesRead(unreported_);
      unreported_ = 0;
    }
  }

  void Emit(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    result_.crc = Crc32(result_.crc, data, size);
    result_.produced += size;
    if (sink_) sink_(data, size);
  }

 private:
  const DataSink& sink_;
  const StreamControl& control_;
  StreamResult& result_;
  std::uint64_t counted_;
  std::uint64_t unreported_ = 0;
};

}  // namespace

StreamResult StreamStored(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                          std::uint64_t storedLength, const DataSink& sink,
                          const StreamControl& control) {
  StreamResult result;
  Meter meter(sink, control, result);
  const std::uint64_t available = dataOffset < file.Length() ? file.Length() - dataOffset : 0;
  const std::uint64_t toRead = std::min(storedLength, available);
  const std::size_t blockSize = InputBlockFor(toRead);
  std::uint8_t* const block = ScratchBlock(0, blockSize);
  while (result.compressedRead < toRead) {
    if (meter.Stopped()) {
      result.end = StreamEnd::kStopped;
      return result;
    }
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(blockSize, toRead - result.compressedRead));
    const std::uint64_t at = dataOffset + result.compressedRead;
    std::uint8_t* into = control.storedRoom ? control.storedRoom(at, want) : nullptr;
    if (into == nullptr) into = block;
    const std::size_t got = file.ReadAt(at, into, want);
    if (control.onStoredRead) control.onStoredRead(at, into, got);
    result.compressedRead += got;
    meter.Read(got);
    meter.Emit(into, got);
    if (got < want) break;
  }
  result.end = result.compressedRead == storedLength ? StreamEnd::kComplete : StreamEnd::kTruncated;
  return result;
}

StreamResult StreamDeflated(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                            std::uint64_t outputLimit, const DataSink& sink,
                            const StreamControl& control) {
  std::uint64_t counted = 0;
  if (auto whole = InflateWhole(file, dataOffset, outputLimit, sink, control, &counted)) {
    return *whole;
  }
  StreamResult result;
  Meter meter(sink, control, result, counted);
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    result.end = StreamEnd::kCorrupt;
    result.detail = "the decoder could not start";
    return result;
  }
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  const std::size_t inputSize =
      InputBlockFor(dataOffset < file.Length() ? file.Length() - dataOffset : 0);
  const std::size_t outputSize = std::max(inputSize, kSmallestOutputBlock);
  std::uint8_t* const input = ScratchBlock(0, inputSize);
  std::uint8_t* const output = ScratchBlock(1, outputSize);
  std::uint64_t fed = 0;  // bytes given to the decoder so far
  bool fileEnded = false;
  for (;;) {
    if (meter.Stopped()) {
      result.end = StreamEnd::kStopped;
      break;
    }
    if (z.avail_in == 0 && !fileEnded) {
      const std::uint64_t allowed =
          control.sourceEnd > dataOffset + fed ? control.sourceEnd - dataOffset - fed : 0;
      const std::size_t full =
          static_cast<std::size_t>(std::min<std::uint64_t>(inputSize, allowed));
      std::size_t want = full;
      if (fed == 0 && control.declaredInput > 0) {
        want = static_cast<std::size_t>(
            std::min<std::uint64_t>(full, control.declaredInput + kDeclaredInputSlack));
      }
      const std::size_t got = want == 0 ? 0 : file.ReadAt(dataOffset + fed, input, want);
      // A read cut short by the file's end or by sourceEnd ends the input; one
      // cut short only by the declared size does not.
      fileEnded = got < want || (want == full && full < inputSize);
      fed += got;
      meter.Read(got);
      z.next_in = input;
      z.avail_in = static_cast<uInt>(got);
    }
    z.next_out = output;
    z.avail_out = static_cast<uInt>(outputSize);
    const int status = inflate(&z, Z_NO_FLUSH);
    std::size_t have = outputSize - z.avail_out;
    const bool overLimit = result.produced + have > outputLimit;
    if (overLimit) have = static_cast<std::size_t>(outputLimit - result.produced);
    meter.Emit(output, have);
    result.compressedRead = fed - z.avail_in;
    if (overLimit) {
      result.end = StreamEnd::kTooLarge;
      break;
    }
    if (status == Z_STREAM_END) {
      result.end = StreamEnd::kComplete;
      break;
    }
    if (status == Z_BUF_ERROR && z.avail_in == 0 && fileEnded) {
      result.end = StreamEnd::kTruncated;
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      result.end = StreamEnd::kCorrupt;
      result.detail = z.msg ? z.msg : "invalid deflate data";
      break;
    }
  }
  return result;
}

namespace {

// The archive's bytes as one decoder sees them: a block that keeps what the
// decoder has not taken yet and is topped up behind it, so that a decoder
// that needs to see a whole symbol or header first can ask for more.
class InputWindow {
 public:
  InputWindow(platform::ReadOnlyFile& file, std::uint64_t dataOffset, std::uint64_t sourceEnd)
      : file_(file), dataOffset_(dataOffset) {
    const std::uint64_t end = std::min(file.Length(), sourceEnd);
    limit_ = end > dataOffset ? end - dataOffset : 0;
    size_ = InputBlockFor(limit_);
    block_ = ScratchBlock(0, size_);
  }

  const std::uint8_t* data() const { return block_ + start_; }
  std::size_t available() const { return available_; }
  bool ended() const { return fed_ >= limit_; }
  std::uint64_t fed() const { return fed_; }
  // The room to add to is gone: the decoder holds a whole block and asks for more.
  bool full() const { return available_ == size_; }

  void Take(std::size_t bytes) {
    start_ += bytes;
    available_ -= bytes;
  }

  // Moves what is left to the front and reads behind it; returns the bytes read.
  std::size_t TopUp() {
    if (available_ > 0 && start_ > 0) std::memmove(block_, block_ + start_, available_);
    start_ = 0;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(size_ - available_, limit_ - fed_));
    const std::size_t got =
        want == 0 ? 0 : file_.ReadAt(dataOffset_ + fed_, block_ + available_, want);
    // A short read is the file's end, wherever the length said it was.
    if (got < want) limit_ = fed_ + got;
    fed_ += got;
    available_ += got;
    return got;
  }

 private:
  platform::ReadOnlyFile& file_;
  std::uint64_t dataOffset_;
  std::uint64_t limit_ = 0;  // bytes of the data that may be read
  std::uint64_t fed_ = 0;
  std::uint8_t* block_ = nullptr;
  std::size_t size_ = 0;
  std::size_t start_ = 0;
  std::size_t available_ = 0;
};

}  // namespace

StreamResult StreamDecoded(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                           StreamDecoder& decoder, std::uint64_t outputLimit, const DataSink& sink,
                           const StreamControl& control) {
  StreamResult result;
  Meter meter(sink, control, result);
  InputWindow input(file, dataOffset, control.sourceEnd);
  const std::size_t outputSize = std::max<std::size_t>(kBlockSize, kSmallestOutputBlock);
  std::uint8_t* const output = ScratchBlock(1, outputSize);
  bool wantsInput = true;
  for (;;) {
    if (meter.Stopped()) {
      result.end = StreamEnd::kStopped;
      break;
    }
    if (wantsInput && !input.ended()) {
      if (input.full()) {
        result.end = StreamEnd::kCorrupt;
        result.detail = "the decoder needs more input than a block holds";
        break;
      }
      meter.Read(input.TopUp());
    }
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const DecodeStatus status = decoder.Decode(input.data(), input.available(), input.ended(),
                                               output, outputSize, consumed, produced);
    input.Take(consumed);
    const bool overLimit = result.produced + produced > outputLimit;
    if (overLimit) produced = static_cast<std::size_t>(outputLimit - result.produced);
    meter.Emit(output, produced);
    result.compressedRead = input.fed() - input.available();
    if (overLimit) {
      result.end = StreamEnd::kTooLarge;
      break;
    }
    if (status == DecodeStatus::kEnd) {
      result.compressedRead -=
          std::min<std::uint64_t>(decoder.UnusedInput(), result.compressedRead);
      result.end = StreamEnd::kComplete;
      break;
    }
    if (status == DecodeStatus::kCorrupt) {
      result.end = StreamEnd::kCorrupt;
      result.detail = decoder.Detail();
      break;
    }
    const bool stalled = consumed == 0 && produced == 0;
    if (stalled && input.ended()) {
      result.end = StreamEnd::kTruncated;
      break;
    }
    // A decoder that produced nothing wants more input, whether or not it
    // took what it had.
    wantsInput = produced == 0 || input.available() == 0;
  }
  result.proven = std::min(decoder.ProvenOutput(), result.produced);
  return result;
}

}  // namespace recover

#include "recover/DataStream.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <vector>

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

// Keeps the running CRC and length and the per-MiB progress count.
class Meter {
 public:
  Meter(const DataSink& sink, const StreamControl& control, StreamResult& result)
      : sink_(sink), control_(control), result_(result) {}
  ~Meter() {
    if (unreported_ > 0 && control_.onBytesRead) control_.onBytesRead(unreported_);
  }

  bool Stopped() const { return control_.running && control_.running->load() == 0; }

  void Read(std::uint64_t bytes) {
    unreported_ += bytes;
    if (unreported_ >= kProgressStep && control_.onBytesRead) {
      control_.onBytesRead(unreported_);
      unreported_ = 0;
    }
  }

  void Emit(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    result_.crc = static_cast<std::uint32_t>(crc32(result_.crc, data, static_cast<uInt>(size)));
    result_.produced += size;
    if (sink_) sink_(data, size);
  }

 private:
  const DataSink& sink_;
  const StreamControl& control_;
  StreamResult& result_;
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
    const std::size_t got = file.ReadAt(dataOffset + result.compressedRead, block, want);
    result.compressedRead += got;
    meter.Read(got);
    meter.Emit(block, got);
    if (got < want) break;
  }
  result.end = result.compressedRead == storedLength ? StreamEnd::kComplete : StreamEnd::kTruncated;
  return result;
}

StreamResult StreamDeflated(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                            std::uint64_t outputLimit, const DataSink& sink,
                            const StreamControl& control) {
  StreamResult result;
  Meter meter(sink, control, result);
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

}  // namespace recover

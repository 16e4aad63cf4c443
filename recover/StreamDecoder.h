#pragma once
// One compression method's decoder. The stream reader around it reads the
// archive, meters CRC-32 and length, applies the output limit and the stop
// flag once for every method; a decoder only turns compressed bytes into
// uncompressed ones, in pieces, with bounded memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace recover {

enum class DecodeStatus {
  kMore,     // call again: with more input when nothing was consumed or produced
  kEnd,      // the stream is complete
  kCorrupt,  // the data cannot be decoded; Detail() says why
};

// What a method needs from the entry's header besides its data.
struct DecoderParams {
  std::uint16_t method = 0;
  std::uint16_t flags = 0;  // general-purpose bit flags (implode and LZMA read them)
  // The declared uncompressed size, or kSizeUnknown. Methods whose streams
  // carry no end of their own stop here.
  std::uint64_t uncompressedSize = UINT64_MAX;
  static constexpr std::uint64_t kSizeUnknown = UINT64_MAX;
};

class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;

  // Decodes from in[0, inSize) into out[0, outSize) and says how much of
  // each it used. inputEnds: nothing follows this input, so a stream still
  // unfinished when it is used up is cut short.
  virtual DecodeStatus Decode(const std::uint8_t* in, std::size_t inSize, bool inputEnds,
                              std::uint8_t* out, std::size_t outSize, std::size_t& consumed,
                              std::size_t& produced) = 0;

  // Whether kEnd comes from the stream's own end (deflate's last block,
  // bzip2's end of stream, an LZMA end marker, xz and zstd frames), which is
  // evidence of where the entry's data ends, rather than from the declared
  // size.
  virtual bool EndIsMarked() const = 0;

  // After kEnd: how many of the bytes reported as consumed lie past the
  // stream's end. A decoder that queues input ahead of its bits gives them
  // back here, so that where the data ends is not taken from the queue.
  virtual std::size_t UnusedInput() const { return 0; }

  // Bytes from the start of the output that the stream's own checks have
  // proved so far: whole blocks whose check could have failed and passed.
  virtual std::uint64_t ProvenOutput() const { return 0; }

  // Why the data was refused, after kCorrupt.
  virtual std::string Detail() const = 0;
};

// The decoder for params.method, or nullptr when this build does not decode it.
std::unique_ptr<StreamDecoder> MakeStreamDecoder(const DecoderParams& params);

}  // namespace recover

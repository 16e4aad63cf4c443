#pragma once
// One liblzma decoder behind the StreamDecoder calls, shared by the LZMA and
// xz decoders: they differ only in how the decoder starts.

#include <lzma.h>

#include <cstdint>
#include <string>

#include "recover/StreamDecoder.h"

namespace recover {

// Memory a stream's dictionary may take: larger dictionaries are refused
// rather than allocated (the 32-bit program's address space is small).
constexpr std::uint64_t kLzmaMemoryLimit = 256u * 1024 * 1024;

class LzmaStream {
 public:
  LzmaStream() = default;
  ~LzmaStream() { lzma_end(&stream_); }
  LzmaStream(const LzmaStream&) = delete;
  LzmaStream& operator=(const LzmaStream&) = delete;

  lzma_stream* get() { return &stream_; }

  // Runs the decoder once over in and out; detail names the failure.
  DecodeStatus Run(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                   std::size_t outSize, std::size_t& consumed, std::size_t& produced,
                   std::string& detail);

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

// Why liblzma refused a stream, in a reason's words.
std::string LzmaFailure(lzma_ret status);

}  // namespace recover

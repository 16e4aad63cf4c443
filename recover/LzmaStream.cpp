#include "recover/LzmaStream.h"

namespace recover {

std::string LzmaFailure(lzma_ret status) {
  switch (status) {
    case LZMA_MEMLIMIT_ERROR:
    case LZMA_MEM_ERROR:
      return "its dictionary needs more memory than allowed";
    case LZMA_FORMAT_ERROR:
      return "no stream header";
    case LZMA_OPTIONS_ERROR:
      return "unsupported options";
    case LZMA_DATA_ERROR:
      return "the data is corrupt";
    default:
      return "the decoder failed (" + std::to_string(static_cast<int>(status)) + ")";
  }
}

DecodeStatus LzmaStream::Run(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                             std::size_t outSize, std::size_t& consumed, std::size_t& produced,
                             std::string& detail) {
  stream_.next_in = in;
  stream_.avail_in = inSize;
  stream_.next_out = out;
  stream_.avail_out = outSize;
  const lzma_ret status = lzma_code(&stream_, LZMA_RUN);
  consumed = inSize - stream_.avail_in;
  produced = outSize - stream_.avail_out;
  switch (status) {
    case LZMA_OK:
    case LZMA_BUF_ERROR:  // no progress possible with what was given
      return DecodeStatus::kMore;
    case LZMA_STREAM_END:
      return DecodeStatus::kEnd;
    default:
      detail = LzmaFailure(status);
      return DecodeStatus::kCorrupt;
  }
}

}  // namespace recover

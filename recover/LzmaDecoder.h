#pragma once
// LZMA (method 14) through liblzma. The data opens with the encoder's version
// and the properties; the stream ends with an end marker where flag bit 1
// says so, else at the declared uncompressed size.

#include <memory>

#include "recover/StreamDecoder.h"

namespace recover {

std::unique_ptr<StreamDecoder> MakeLzmaDecoder(const DecoderParams& params);

}  // namespace recover

#pragma once
// Method 1, shrink: LZW with codes of 9 to 13 bits whose size the compressor
// raises (256, 1) and whose table it clears of leaves (256, 2).

#include <memory>

#include "recover/StreamDecoder.h"

namespace recover {

std::unique_ptr<StreamDecoder> MakeShrinkDecoder(const DecoderParams& params);

}  // namespace recover

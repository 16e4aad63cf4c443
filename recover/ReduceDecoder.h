#pragma once
// Methods 2 to 5, reduce: bytes coded by the follower sets of the byte
// before them, then expanded from runs and copies marked by DLE; the method
// less one is the compression factor.

#include <memory>

#include "recover/StreamDecoder.h"

namespace recover {

std::unique_ptr<StreamDecoder> MakeReduceDecoder(const DecoderParams& params);

}  // namespace recover

#pragma once
// Method 6, implode: literals and copies coded by Shannon-Fano trees sent
// ahead of the data, over a 4 KiB or 8 KiB window (flag bit 1), with a tree
// for literals or plain bytes (flag bit 2).

#include <memory>

#include "recover/StreamDecoder.h"

namespace recover {

std::unique_ptr<StreamDecoder> MakeImplodeDecoder(const DecoderParams& params);

}  // namespace recover

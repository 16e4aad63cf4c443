#pragma once
// Deflate64 (method 9), deflate's variant with a 64 KiB window: length code
// 285 takes 16 extra bits over a base of 3, and distance codes 30 and 31 reach
// back to 64 KiB. The stream's last block ends it.

#include <memory>

#include "recover/StreamDecoder.h"

namespace recover {

std::unique_ptr<StreamDecoder> MakeDeflate64Decoder();

}  // namespace recover

#pragma once
// bzip2 (method 12) through libbz2; the stream's end-of-stream marker ends it.

#include <memory>

#include "recover/StreamDecoder.h"

namespace recover {

std::unique_ptr<StreamDecoder> MakeBzip2Decoder();

}  // namespace recover

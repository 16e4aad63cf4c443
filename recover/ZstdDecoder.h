#pragma once
// Zstandard (method 93) through libzstd: one frame, ended by its last block.

#include <memory>

#include "recover/StreamDecoder.h"

namespace recover {

std::unique_ptr<StreamDecoder> MakeZstdDecoder();

}  // namespace recover

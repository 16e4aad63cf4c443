#pragma once
// PPMd variant I revision 1 (method 98) through 7-Zip's public-domain PPMd
// decoder: ZIP's 2-byte header (model order, memory size, restoration
// method), then one range-coded stream ended by its end symbol.

#include <memory>

#include "recover/StreamDecoder.h"

namespace recover {

std::unique_ptr<StreamDecoder> MakePpmdDecoder();

}  // namespace recover

#pragma once
// xz (method 95) through liblzma: one .xz stream, ended by its footer; its
// blocks are decoded on every core when their headers give their sizes.

#include <memory>

#include "recover/StreamDecoder.h"

namespace recover {

std::unique_ptr<StreamDecoder> MakeXzDecoder();

}  // namespace recover

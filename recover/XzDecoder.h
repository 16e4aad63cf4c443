#pragma once
// xz (method 95) through liblzma: one .xz stream, ended by its footer.

#include <memory>

#include "recover/StreamDecoder.h"

namespace recover {

std::unique_ptr<StreamDecoder> MakeXzDecoder();

}  // namespace recover

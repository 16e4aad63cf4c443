#pragma once
// xz (method 95) through liblzma: one .xz stream, ended by its footer.

#include <memory>

#include "recover/StreamDecoder.h"

namespace recover {

std::unique_ptr<StreamDecoder> MakeXzDecoder();
// Decodes the stream's blocks on threads when their headers give their sizes.
// Where the stream is damaged or cut, the bytes it gives before the damage
// depend on how the threads met it; see StreamOnCoresThenOne.
std::unique_ptr<StreamDecoder> MakeXzDecoderOnCores(unsigned threads);

}  // namespace recover

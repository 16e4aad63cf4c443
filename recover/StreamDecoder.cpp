#include "recover/StreamDecoder.h"

#include "recover/Bzip2Decoder.h"
#include "recover/Deflate64Decoder.h"
#include "recover/ImplodeDecoder.h"
#include "recover/LzmaDecoder.h"
#include "recover/PpmdDecoder.h"
#include "recover/ReduceDecoder.h"
#include "recover/ShrinkDecoder.h"
#include "recover/XzDecoder.h"
#include "recover/ZstdDecoder.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;

std::unique_ptr<StreamDecoder> MakeStreamDecoder(const DecoderParams& params) {
  if (params.method >= kMethodReduceFactor1 && params.method <= kMethodReduceFactor4) {
    return MakeReduceDecoder(params);
  }
  switch (params.method) {
    case kMethodShrink:
      return MakeShrinkDecoder(params);
    case kMethodImplode:
      return MakeImplodeDecoder(params);
    case kMethodDeflate64:
      return MakeDeflate64Decoder();
    case kMethodBzip2:
      return MakeBzip2Decoder();
    case kMethodLzma:
      return MakeLzmaDecoder(params);
    case kMethodZstd:
      return MakeZstdDecoder();
    case kMethodXz:
      return MakeXzDecoder();
    case kMethodPpmd:
      return MakePpmdDecoder();
    default:
      return nullptr;
  }
}

}  // namespace recover

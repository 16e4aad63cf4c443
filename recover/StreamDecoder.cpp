#include "recover/StreamDecoder.h"

#include "recover/ImplodeDecoder.h"
#include "recover/ReduceDecoder.h"
#include "recover/ShrinkDecoder.h"

namespace recover {
namespace {

constexpr std::uint16_t kMethodShrink = 1;
constexpr std::uint16_t kMethodReduceFactor1 = 2;
constexpr std::uint16_t kMethodReduceFactor4 = 5;
constexpr std::uint16_t kMethodImplode = 6;

}  // namespace

std::unique_ptr<StreamDecoder> MakeStreamDecoder(const DecoderParams& params) {
  if (params.method == kMethodShrink) return MakeShrinkDecoder(params);
  if (params.method >= kMethodReduceFactor1 && params.method <= kMethodReduceFactor4) {
    return MakeReduceDecoder(params);
  }
  if (params.method == kMethodImplode) return MakeImplodeDecoder(params);
  return nullptr;
}

}  // namespace recover

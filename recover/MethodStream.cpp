#include "recover/MethodStream.h"

#include <algorithm>
#include <cstring>

#include "recover/Bzip2OnCores.h"
#include "recover/DecodeAgain.h"
#include "recover/StreamDecoder.h"
#include "recover/XzDecoder.h"
#include "recover/XzProvenPrefix.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;
namespace {

// Deflate's highest ratio of output to input (a 258-byte match per bit pair).
constexpr std::uint64_t kDeflateMostExpansion = 1032;
// Room beyond what the ratio allows, for small entries.
constexpr std::uint64_t kExpansionFloor = 64 * 1024 * 1024;

constexpr std::uint8_t kBzip2Signature[] = {'B', 'Z', 'h'};
constexpr std::uint8_t kXzSignature[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr std::uint8_t kZstdSignature[] = {0x28, 0xB5, 0x2F, 0xFD};

std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// What a stream of this many compressed bytes may give before it counts as a bomb.
std::uint64_t ExpansionBound(platform::ReadOnlyFile& file, const LocalHeader& h,
                             const StreamControl& control) {
  const std::uint64_t end = std::min(file.Length(), control.sourceEnd);
  const std::uint64_t input = end > h.dataOffset ? end - h.dataOffset : 0;
  std::uint64_t bound = SaturatingMultiply(input, kDeflateMostExpansion);
  bound = std::max(bound, kExpansionFloor);
  if (!((h.flags & kFlagDescriptor) && h.uncompressedSize == 0)) {
    bound = std::max(bound, h.uncompressedSize);
  }
  return bound;
}

StreamResult StreamXz(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                      std::uint64_t outputLimit, const DataSink& sink,
                      const StreamControl& control) {
  const unsigned threads = DecodingThreads();
  const std::unique_ptr<StreamDecoder> one = MakeXzDecoder();
  StreamResult result;
  if (threads > 1) {
    const std::unique_ptr<StreamDecoder> onCores = MakeXzDecoderOnCores(threads);
    const auto cutOrDamaged = [](const StreamResult& r) {
      return r.end == StreamEnd::kCorrupt || r.end == StreamEnd::kTruncated;
    };
    result = StreamOnCoresThenOne(file, dataOffset, *onCores, cutOrDamaged, *one, outputLimit, sink,
                                  control);
  } else {
    result = StreamDecoded(file, dataOffset, *one, outputLimit, sink, control);
  }
  // liblzma's stream decoder does not tell where its blocks end: the blocks
  // of damaged data are walked again, their output dropped, for the check
  // each one carries.
  if (result.end == StreamEnd::kCorrupt) {
    result.proven = XzProvenPrefix(file, dataOffset, result.produced, control);
  }
  return result;
}

}  // namespace

bool DecodesMethod(std::uint16_t method) {
  if (method == kMethodDeflate) return true;
  DecoderParams params;
  params.method = method;
  return MakeStreamDecoder(params) != nullptr;
}

std::string MethodName(std::uint16_t method) {
  switch (method) {
    case kMethodShrink:
      return "shrink";
    case kMethodImplode:
      return "implode";
    case kMethodDeflate:
      return "deflate";
    case kMethodDeflate64:
      return "Deflate64";
    case kMethodBzip2:
      return "bzip2";
    case kMethodLzma:
      return "LZMA";
    case kMethodZstd:
      return "zstd";
    case kMethodXz:
      return "xz";
    case kMethodPpmd:
      return "PPMd";
    default:
      if (method >= kMethodReduceFactor1 && method <= kMethodReduceFactor4) return "reduce";
      return "method " + std::to_string(method);
  }
}

StreamResult StreamCompressed(platform::ReadOnlyFile& file, const LocalHeader& header,
                              std::uint64_t outputLimit, const DataSink& sink,
                              const StreamControl& control) {
  if (header.method == kMethodDeflate) {
    return StreamDeflated(file, header.dataOffset, outputLimit, sink, control);
  }
  DecoderParams params;
  params.method = header.method;
  params.flags = header.flags;
  const bool sizeDeferred = (header.flags & kFlagDescriptor) && header.uncompressedSize == 0;
  if (!sizeDeferred) params.uncompressedSize = header.uncompressedSize;
  const std::uint64_t limit = std::min(outputLimit, ExpansionBound(file, header, control));
  if (header.method == kMethodBzip2) {
    return StreamBzip2(file, header.dataOffset, limit, sink, control);
  }
  if (header.method == kMethodXz) return StreamXz(file, header.dataOffset, limit, sink, control);
  std::unique_ptr<StreamDecoder> decoder = MakeStreamDecoder(params);
  if (!decoder) {
    StreamResult refused;
    refused.end = StreamEnd::kCorrupt;
    refused.detail = "this build does not decode " + MethodName(header.method);
    return refused;
  }
  return StreamDecoded(file, header.dataOffset, *decoder, limit, sink, control);
}

std::optional<std::uint16_t> MethodBySignature(platform::ReadOnlyFile& file, std::uint64_t offset) {
  std::uint8_t opening[sizeof kXzSignature] = {};
  const std::size_t got = file.ReadAt(offset, opening, sizeof opening);
  const auto opensWith = [&](const std::uint8_t* signature, std::size_t size) {
    return got >= size && std::memcmp(opening, signature, size) == 0;
  };
  if (opensWith(kBzip2Signature, sizeof kBzip2Signature)) return kMethodBzip2;
  if (opensWith(kXzSignature, sizeof kXzSignature)) return kMethodXz;
  if (opensWith(kZstdSignature, sizeof kZstdSignature)) return kMethodZstd;
  return std::nullopt;
}

}  // namespace recover

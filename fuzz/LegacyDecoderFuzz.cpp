// Feeds arbitrary data to the legacy decoders (shrink, reduce, implode). The
// first byte picks the method and implode's window and tree flags, the second
// the declared size in KiB; the rest is the compressed data, handed over in
// pieces. A decoder must end, refuse or ask for more, and never give more
// than the declared size.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzFile.h"
#include "recover/ImplodeDecoder.h"
#include "recover/ReduceDecoder.h"
#include "recover/ShrinkDecoder.h"

namespace {

constexpr std::size_t kPiece = 97;
constexpr std::uint16_t kImplodeFlags = 0x0006;

std::unique_ptr<recover::StreamDecoder> Make(std::uint8_t choice, std::uint64_t size) {
  recover::DecoderParams params;
  params.method = static_cast<std::uint16_t>(choice % 6 + 1);
  params.flags = static_cast<std::uint16_t>(choice & kImplodeFlags);
  params.uncompressedSize = size;
  if (params.method == 1) return recover::MakeShrinkDecoder(params);
  if (params.method == 6) return recover::MakeImplodeDecoder(params);
  return recover::MakeReduceDecoder(params);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint64_t declared = std::uint64_t{data[1]} * 1024 + 1;
  auto decoder = Make(data[0], declared);
  fuzz::Check(decoder != nullptr, "no decoder for a legacy method");
  data += 2;
  size -= 2;
  std::vector<std::uint8_t> out(1000);
  std::uint64_t total = 0;
  std::size_t at = 0;
  for (int idle = 0; idle < 2;) {
    const std::size_t piece = size - at < kPiece ? size - at : kPiece;
    const bool ends = at + piece == size;
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const recover::DecodeStatus status =
        decoder->Decode(data + at, piece, ends, out.data(), out.size(), consumed, produced);
    fuzz::Check(consumed <= piece && produced <= out.size(), "used more than it was given");
    at += consumed;
    total += produced;
    fuzz::Check(total <= declared, "more output than the declared size");
    if (status == recover::DecodeStatus::kEnd) {
      fuzz::Check(total == declared, "ended before the declared size");
      return 0;
    }
    if (status == recover::DecodeStatus::kCorrupt) {
      fuzz::Check(!decoder->Detail().empty(), "refused without saying why");
      return 0;
    }
    idle = consumed == 0 && produced == 0 && ends ? idle + 1 : 0;
  }
  fuzz::Fail("asked for more after its input ended");
}

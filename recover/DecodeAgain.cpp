#include "recover/DecodeAgain.h"

#include <algorithm>
#include <thread>

namespace recover {

unsigned DecodingThreads() {
  constexpr unsigned kMostThreads = 4;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
}

StreamResult StreamOnCoresThenOne(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                                  StreamDecoder& onCores,
                                  const std::function<bool(const StreamResult&)>& doubted,
                                  StreamDecoder& one, std::uint64_t outputLimit,
                                  const DataSink& sink, const StreamControl& control) {
  std::uint64_t reported = 0;  // compressed bytes counted as read by the first pass
  StreamControl first = control;
  first.onBytesRead = [&](std::uint64_t bytes) {
    reported += bytes;
    if (control.onBytesRead) control.onBytesRead(bytes);
  };
  const StreamResult result = StreamDecoded(file, dataOffset, onCores, outputLimit, sink, first);
  if (!doubted(result)) return result;
  std::uint64_t skip = result.produced;  // bytes the sink already has
  DataSink rest;
  if (sink) {
    rest = [&](const std::uint8_t* data, std::size_t size) {
      const std::size_t known = static_cast<std::size_t>(std::min<std::uint64_t>(skip, size));
      skip -= known;
      if (size > known) sink(data + known, size - known);
    };
  }
  // Progress counts each compressed byte once across both passes.
  StreamControl second = control;
  second.onBytesRead = [&](std::uint64_t bytes) {
    const std::uint64_t again = std::min(bytes, reported);
    reported -= again;
    if (bytes > again && control.onBytesRead) control.onBytesRead(bytes - again);
  };
  StreamResult again = StreamDecoded(file, dataOffset, one, outputLimit, rest, second);
  // The first pass's proven bytes are the same bytes as the second's start.
  again.proven = std::max(again.proven, std::min(result.proven, again.produced));
  return again;
}

}  // namespace recover
